/*
 * Starts and stops the real engine for the benchmarks, silencing its progress lines.
 */
#include "benchscreen.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "gameengine.h"
#include "window.h"

namespace {
const int kScreenDepth = 32;
}  // namespace

void OpenBenchScreen(CGameEngine& game)
{
    // The last argument keeps a driver the environment already names; this must precede Init,
    // which reads the variable.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (chdir(SKIRMORA_PICTURE_DIR) != 0) {
        std::cerr << "bench: cannot enter " << SKIRMORA_PICTURE_DIR << std::endl;
        std::exit(1);
    }
    QuietProgress quiet;
    game.Init("Skirmora bench", kWindowWidth, kWindowHeight, kScreenDepth, false);
    if (!game.Running())
        std::exit(1);
}

void CloseBenchScreen(CGameEngine& game)
{
    QuietProgress quiet;
    game.Cleanup();
}
