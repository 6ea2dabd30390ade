#include "SDL.h"

#include "gameengine.h"
#include "introstate.h"
#include "window.h"

namespace {
const char* const kCaption = "Skirmora v1.0";
const int kDisplayDepth = 0;  // whatever the desktop uses
const bool kFullScreen = false;
const Uint32 kFrameSleepMs = 1;
}  // namespace

int SDL_main(int /*argc*/, char* /*argv*/[])
{
    CGameEngine game;

    game.Init(kCaption, kWindowWidth, kWindowHeight, kDisplayDepth, kFullScreen);
    // Without a window there is nothing to show; Init has said why.
    if (game.Running())
        game.ChangeState(CIntroState::Instance());

    while (game.Running()) {
        game.StartFrame(SDL_GetTicks());
        game.HandleEvents();
        game.Update();
        game.Draw();
        SDL_Delay(kFrameSleepMs);
    }

    game.Cleanup();
    return game.ExitStatus();
}

#ifndef main
// Where SDL brings no entry shim of its own (SDL.h leaves main alone), the process starts here.
int main(int argc, char* argv[])
{
    return SDL_main(argc, argv);
}
#endif
