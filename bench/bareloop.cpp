// skirmora-bareloop: the least an SDL 1.2 frame loop can do in the game's window, the
// yardstick for the game's frame rate. Each frame reads one event, fills the screen,
// presents it and sleeps 1 ms, exactly the pacing of the game's own loop.
// Ends on Escape or when the window is closed (SDL turns SIGINT and SIGTERM into that).

#include <iostream>

#include "SDL.h"

#include "window.h"

namespace {
const char* const kCaption = "Skirmora bare loop v1.0";
const int kDisplayDepth = 0;
const Uint32 kFrameSleepMs = 1;
}  // namespace

int main(int /*argc*/, char* /*argv*/[])
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::cerr << "skirmora-bareloop: cannot start the video system: " << SDL_GetError() << std::endl;
        return 1;
    }
    SDL_WM_SetCaption(kCaption, kCaption);
    SDL_Surface* screen = SDL_SetVideoMode(kWindowWidth, kWindowHeight, kDisplayDepth, 0);
    if (screen == nullptr) {
        std::cerr << "skirmora-bareloop: cannot open a window: " << SDL_GetError() << std::endl;
        SDL_Quit();
        return 1;
    }

    bool running = true;
    while (running) {
        SDL_Event event;
        if (SDL_PollEvent(&event))
            running = !(event.type == SDL_QUIT ||
                        (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE));
        SDL_FillRect(screen, &screen->clip_rect, SDL_MapRGB(screen->format, 0, 0, 0));
        SDL_UpdateRect(screen, 0, 0, 0, 0);
        SDL_Delay(kFrameSleepMs);
    }

    SDL_Quit();
    return 0;
}
