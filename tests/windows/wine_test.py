#!/usr/bin/env python3
"""The Windows build under Wine: the headless suite, the zip as a player unpacks it, and the player's-eye
tests of the Linux program played on the unpacked skirmora.exe in an X server of their own."""

import argparse
import functools
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import play_test  # noqa: E402
from xsession import (LINE_TIMEOUT, PICTURES, START_TIMEOUT, Game, XServer, _end_with_parent,
                      check, missing_tools, run_tests)  # noqa: E402

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
ZIP_NAME = "skirmora-1.0-windows-x86_64.zip"
FOLDER = "skirmora"
SHIPPED = {"skirmora.exe", "SDL.dll", "SDL_image.dll", "README.txt", "LICENSE.txt", "SDL-LICENSE.txt",
           "SDL_image-LICENSE.txt"} | set(PICTURES)
# Windows' own DLLs the program and its libraries may import; anything else would have to ship.
WINDOWS_DLLS = {"advapi32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "user32.dll", "winmm.dll"}
HEADER_FLAGS = ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT")
BOX_TITLE = "Skirmora"
# The one test of the Linux suite that does not hold here: this SDL_image is built for bitmaps alone.
NOT_ON_WINDOWS = "ForeignPictureTest.TheWellFormedOnesArePicturesSdlImageReads"
SUITE_TIMEOUT = 900
# A folder name as players have them, with a space and a letter beyond ASCII.
PLAYERS_FOLDER = "Spiele für Anna"


class Wine:
    """Wine with a prefix of its own under the build, made once, and an environment given in full."""

    def __init__(self, build):
        self.prefix = os.path.join(build, "wineprefix")
        self.home = os.path.join(build, "home")

    def env(self, display=None, **extra):
        # A UTF-8 locale, or Wine could not name this machine's files beyond ASCII to Windows programs.
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "LANG": "C.UTF-8", "WINEPREFIX": self.prefix,
               "WINEDEBUG": "-all",
               # No offer to install .NET or a browser engine into the prefix.
               "WINEDLLOVERRIDES": "mscoree,mshtml="}
        if display:
            env["DISPLAY"] = display
        env.update(extra)
        return env

    def make_prefix(self):
        if os.path.exists(os.path.join(self.prefix, "system.reg")):
            return
        os.makedirs(self.home, exist_ok=True)
        subprocess.run([WINE, "wineboot", "--init"], env=self.env(), stdin=subprocess.DEVNULL,
                       capture_output=True, check=True, timeout=300)
        self.stop()

    def stop(self):
        """Ends this prefix's Wine server and every Windows process in it, and waits until they are gone."""
        subprocess.run([WINESERVER, "-k"], env=self.env(), capture_output=True, timeout=60)
        subprocess.run([WINESERVER, "-w"], env=self.env(), capture_output=True, timeout=60)

    def run(self, *args, display=None, cwd=None, timeout=LINE_TIMEOUT, **extra):
        return subprocess.run([WINE] + list(args), env=self.env(display, **extra), cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)


def unpack(build, into, folder_name=None):
    """The zip unpacked afresh into a folder; returns the path of the game's folder in it."""
    with zipfile.ZipFile(os.path.join(build, ZIP_NAME)) as archive:
        archive.extractall(into)
    folder = os.path.join(into, FOLDER)
    if folder_name:
        renamed = os.path.join(into, folder_name)
        os.rename(folder, renamed)
        folder = renamed
    return folder


def windows_path(path):
    """How Wine shows a path of this machine to a Windows program: on drive Z:, with backslashes."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineServer(XServer):
    """An X server whose Wine processes all end with it: Wine's desktop process keeps to the display it
    first met, so each X server gets a Wine server of its own."""

    def __init__(self, wine):
        super().__init__()
        self.wine = wine

    def __exit__(self, *exc):
        self.wine.stop()
        super().__exit__(*exc)


class WineGame(Game):
    """skirmora.exe from a freshly unpacked zip under Wine, started in the given folder (its own by default).

    Its standard output is stdout.txt beside it, read as it grows; its standard error, stderr.txt, when it ends."""

    def __init__(self, server, wine, build, start_in=None, remove=(), folder_name=None):
        super().__init__(server, os.path.join(build, ZIP_NAME), None)
        self.wine = wine
        self.build = build
        self.start_in = start_in
        self.remove = remove
        self.folder_name = folder_name

    def __enter__(self):
        self.workdir = tempfile.mkdtemp(prefix="skirmora-wine-")
        self.folder = unpack(self.build, self.workdir, self.folder_name)
        for name in self.remove:
            os.remove(os.path.join(self.folder, name))
        self.wine_log = tempfile.TemporaryFile()
        self.process = subprocess.Popen([WINE, os.path.join(self.folder, "skirmora.exe")],
                                        cwd=self.start_in or self.folder, env=self.wine.env(self.server.display),
                                        stdin=subprocess.DEVNULL, stdout=self.wine_log, stderr=self.wine_log,
                                        preexec_fn=_end_with_parent)
        self._readers = [threading.Thread(target=self._follow_stdout)]
        for reader in self._readers:
            reader.start()
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        for reader in self._readers:
            reader.join(timeout=10)
        self.wine_log.close()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def output_file(self, name):
        return os.path.join(self.folder, name)

    def _follow_stdout(self):
        """Takes each whole line of stdout.txt as it is written, until the game has ended."""
        taken = 0
        while True:
            ended = self.process.poll() is not None
            try:
                with open(self.output_file("stdout.txt"), "rb") as out:
                    out.seek(taken)
                    text = out.read()
            except FileNotFoundError:
                text = b""
            whole = text[:text.rfind(b"\n") + 1]
            taken += len(whole)
            with self._changed:
                self.lines.extend(line.rstrip("\r") for line in whole.decode(errors="replace").splitlines())
                if ended:
                    self._output_ended = True
                self._changed.notify_all()
            if ended:
                return
            time.sleep(0.05)

    def wait_for_exit(self, timeout=LINE_TIMEOUT):
        status = super().wait_for_exit(timeout)
        try:
            with open(self.output_file("stderr.txt"), encoding="utf-8") as err:
                self.errors = err.read().splitlines()
        except FileNotFoundError:
            self.errors = []
        return status


def test_suite(args):
    """The headless suite, cross-built, on SDL's dummy driver."""
    wine = Wine(args.build)
    suite = os.path.join(args.build, "cmake", "unit_tests.exe")
    try:
        result = wine.run(suite, "--gtest_filter=-" + NOT_ON_WINDOWS, timeout=SUITE_TIMEOUT,
                          SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    finally:
        wine.stop()
    output = result.stdout.decode(errors="replace")
    summary = [line for line in output.splitlines() if re.match(r"\[ *(PASSED|FAILED|SKIPPED) *\]|\[==========\]", line)]
    print("\n".join(summary))
    check(result.returncode == 0, "the suite failed (%d):\n%s" % (result.returncode, output[-4000:]))
    check(re.search(r"\[  PASSED  \] \d+ tests", output), "the suite reported no passed tests")


def pe_header(path):
    return subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True, text=True, check=True,
                          timeout=60).stdout


def test_package(args):
    """The zip holds what a player needs and nothing else; the program is a hardened GUI program that needs no
    DLL beyond the two it ships with and Windows' own."""
    with zipfile.ZipFile(os.path.join(args.build, ZIP_NAME)) as archive:
        names = archive.namelist()
    check({name for name in names if not name.endswith("/")} == {FOLDER + "/" + name for name in SHIPPED},
          "the zip holds %r" % sorted(names))
    with tempfile.TemporaryDirectory() as into:
        folder = unpack(args.build, into)
        for picture in PICTURES:
            with open(os.path.join(folder, picture), "rb") as shipped, \
                    open(os.path.join(args.pictures, picture), "rb") as drawn:
                check(shipped.read() == drawn.read(), "the zip's %s is not the one the generator drew" % picture)
        for text in ("README.txt", "LICENSE.txt", "SDL-LICENSE.txt", "SDL_image-LICENSE.txt"):
            with open(os.path.join(folder, text), "rb") as f:
                data = f.read()
            check(data.count(b"\n") == data.count(b"\r\n") > 0, "%s has not Windows' line ends" % text)
        for binary in ("skirmora.exe", "SDL.dll", "SDL_image.dll"):
            header = pe_header(os.path.join(folder, binary))
            imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", header)}
            check(imports <= WINDOWS_DLLS | {"sdl.dll", "sdl_image.dll"}, "%s imports %r" % (binary, sorted(imports)))
            flags = header.partition("DllCharacteristics")[2].partition("SizeOfStackReserve")[0]
            for flag in HEADER_FLAGS:
                check(flag in flags, "%s lacks %s in its header" % (binary, flag))
        check(re.search(r"^Subsystem\s+\S+\s+\(Windows GUI\)", pe_header(os.path.join(folder, "skirmora.exe")), re.M),
              "skirmora.exe is not a GUI program")
        with open(os.path.join(folder, "SDL-LICENSE.txt"), encoding="utf-8") as f:
            check("libsdl1.2" in f.read(), "SDL-LICENSE.txt does not say where SDL's source comes from")
    # The stack protector guards the functions that hold arrays on the stack, among them those that read
    # pictures, in the game and in both libraries, and the entry glue; the binaries as built keep the names.
    for binary, functions in ((os.path.join("cmake", "skirmora.exe"), ("SDL_main", "ReadPicture")),
                              (os.path.join("prefix", "bin", "SDL.dll"), ("SDL_LoadBMP_RW",)),
                              (os.path.join("prefix", "bin", "SDL_image.dll"), ("IMG_LoadBMP_RW",))):
        guarded = guarded_functions(os.path.join(args.build, binary))
        for wanted in functions:
            check(any(wanted in name for name in guarded), "%s in %s has no stack protector" % (wanted, binary))


def test_hardening(args):
    """The game's sources are compiled with Fortify and the strong stack protector, as the probe built like them
    tells when run."""
    wine = Wine(args.build)
    try:
        told = wine.run(os.path.join(args.build, "cmake", "hardening_probe.exe"))
    finally:
        wine.stop()
    check(told.stdout.decode().splitlines() == ["fortify 2", "stack protector strong"],
          "the game's sources are compiled with: %r" % told.stdout.decode())


def guarded_functions(binary):
    """The functions of a binary that call the stack protector's alarm."""
    code = subprocess.run(["x86_64-w64-mingw32-objdump", "-d", "--no-show-raw-insn", binary],
                          capture_output=True, text=True, check=True, timeout=120).stdout
    guarded, function = set(), None
    for line in code.splitlines():
        start = re.match(r"[0-9a-f]+ <(.*)>:$", line)
        if start:
            function = start.group(1)
        elif re.search(r"call .*<__stack_chk_fail>", line):
            guarded.add(function)
    return guarded


def with_wine_games(args, test):
    """Runs one of the Linux player's-eye tests on the Windows program: its X server and game are Wine's."""
    wine = Wine(args.build)
    linux_args = argparse.Namespace(program=None, pictures=args.pictures)
    with mock.patch.object(play_test, "XServer", lambda: WineServer(wine)), \
            mock.patch.object(play_test, "Game", lambda server, program, pictures: WineGame(server, wine, args.build)):
        test(linux_args)


def test_tour(args):
    """Title, Space, fly and fire, M, Escape back to play, Escape out: stdout.txt holds every progress line, in
    order, and no stderr.txt is left."""
    with_wine_games(args, play_test.test_tour)


def test_steer(args):
    """The plane flies 500 px/s while an arrow is held and stops short of the window's edges."""
    with_wine_games(args, play_test.test_steer)


def test_fire(args):
    """Held Space fires from the nose, one bullet a second at most, each flying straight up."""
    with_wine_games(args, play_test.test_fire)


def test_elsewhere(args):
    """Started from a command prompt in another folder, it finds its pictures beside itself, and writes
    stdout.txt there too, leaving the folder it was started in as it was."""
    wine = Wine(args.build)
    intro = play_test.picture(args, "intro.bmp")
    with tempfile.TemporaryDirectory() as elsewhere, WineServer(wine) as server, \
            WineGame(server, wine, args.build, start_in=elsewhere) as game:
        game.wait_until_shown()
        game.poll_screen(lambda shot: shot.differing_pixels(intro) == 0, "the title never settled to the intro picture",
                         timeout=START_TIMEOUT)
        game.key("Escape")
        status = game.wait_for_exit()
        check(status == 0, "exit status %d" % status)
        check(game.lines == ["CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CGameEngine Cleanup"],
              "stdout.txt holds %r" % game.lines)
        check(not os.path.exists(game.output_file("stderr.txt")), "an empty stderr.txt was left beside the program")
        check(os.listdir(elsewhere) == [], "the game wrote %r into the folder it was started in" % os.listdir(elsewhere))


def box_text(args, wine, server):
    result = wine.run(os.path.join(args.build, "cmake", "boxtext.exe"), BOX_TITLE, display=server.display)
    check(result.returncode == 0, "cannot read the message box: %s" % result.stderr.decode(errors="replace"))
    return result.stdout.decode("utf-8").splitlines()


def wait_for_box(server, game, timeout=START_TIMEOUT):
    """The message box's window, once it shows; the game waits for the player meanwhile."""
    deadline = time.monotonic() + timeout
    while True:
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % BOX_TITLE], env=server.env(),
                               capture_output=True, text=True, timeout=LINE_TIMEOUT).stdout.split()
        if found:
            return int(found[0])
        check(game.process.poll() is None, "the game ended with status %s and no message box" % game.process.poll())
        check(time.monotonic() < deadline, "no message box within %.0f s" % timeout)
        time.sleep(0.1)


def test_missing_picture(args):
    """A sprite picture missing from a player's folder ends the game when play starts: its line in a message box
    and in stderr.txt, exit status 1."""
    wine = Wine(args.build)
    with tempfile.TemporaryDirectory() as elsewhere, WineServer(wine) as server, \
            WineGame(server, wine, args.build, start_in=elsewhere, remove=["bullets.bmp"],
                     folder_name=PLAYERS_FOLDER) as game:
        expected = ['skirmora: cannot use picture "bullets.bmp" in %s: Couldn\'t open bullets.bmp'
                    % windows_path(game.folder)]
        game.wait_until_shown()
        game.key("space")
        box = wait_for_box(server, game)
        shown = box_text(args, wine, server)
        check(shown == expected, "the message box says %r, not %r" % (shown, expected))
        server.run("xdotool", "windowfocus", "--sync", str(box), timeout=START_TIMEOUT)
        game.key("Return")
        status = game.wait_for_exit()
        check(status == 1, "exit status %d" % status)
        check(game.errors == expected, "stderr.txt holds %r" % game.errors)
        check(game.lines == ["CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CPlayState Init",
                             "CPlayState Cleanup", "CGameEngine Cleanup"], "stdout.txt holds %r" % game.lines)


TESTS = {"suite": test_suite, "package": test_package, "hardening": test_hardening, "tour": test_tour,
         "steer": test_steer, "fire": test_fire, "elsewhere": test_elsewhere, "missing": test_missing_picture}
# The one test that reads the zip and the binaries alone, without running them.
WITHOUT_WINE = {"package"}


def no_wine_here():
    """Why Wine cannot be had on this machine, or None: Debian testing has no Wine package at all (a release that
    has one gets it from tools/setup.sh, and a missing Wine there is a failure)."""
    if shutil.which(WINE) is not None:
        return None
    known = subprocess.run(["apt-cache", "show", "--no-all-versions", "wine64"], capture_output=True, text=True,
                           stdin=subprocess.DEVNULL, timeout=120)
    if known.returncode == 0 and known.stdout.strip():
        return None
    return "this Debian release has no Wine package (wine64), so the Windows program cannot run here"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, type=os.path.abspath, help="build/windows, as windows/build.sh leaves it")
    no_wine = no_wine_here()
    missing = missing_tools() + ["%s (%s)" % (tool, package) for tool, package in
                                 ((WINE, "wine64"), ("x86_64-w64-mingw32-objdump", "binutils-mingw-w64-x86-64"))
                                 if shutil.which(tool) is None and not (tool == WINE and no_wine)]
    build = parser.parse_known_args()[0].build
    # What the screen is compared with: the pictures as the generator drew them.
    parser.set_defaults(pictures=os.path.join(build, "pictures"))
    if not missing and not no_wine:
        Wine(build).make_prefix()

    def runs(args, names):
        return [(name, functools.partial(TESTS[name], args), None if name in WITHOUT_WINE else no_wine)
                for name in names]
    return run_tests(parser, TESTS, missing, runs)


if __name__ == "__main__":
    sys.exit(main())
