"""The environment the tests start the game in: an empty one, but for the few settings with which
the test run itself chooses how the game runs, and what each test names."""

import os

# Which SDL 1.2 the game runs on and how SDL 1.2 over SDL2 draws, and how a checked build reports.
INHERITED = ("LD_LIBRARY_PATH", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION",
             "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")


# A cross build's tests start its programs through the emulator named here, a word a line (a word
# may hold spaces); the tests' CMake files name it for ctest.
EMULATOR = [word for word in os.environ.get("SKIRMORA_EMULATOR", "").split("\n") if word]


def program_command(program):
    """The command that starts program on this machine."""
    return EMULATOR + [program]


def game_environment(**settings):
    env = {name: os.environ[name] for name in INHERITED if name in os.environ}
    env.update(settings)
    return env
