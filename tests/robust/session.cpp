// Plays one scripted session on the real engine and states with the real clock, the way
// the program's own loop does, for runs where nobody can press a key (the dummy driver).
// Script: leave the title with Space, steer, fire with Space held, pause with M, resume
// and quit with Escape. Prints how many shots left and how many came from the pool.
#include <cstdio>
#include <iostream>

#include "SDL.h"

#include "../playprobe.h"
#include "gameengine.h"
#include "introstate.h"
#include "window.h"

namespace {
const Uint32 kFrameSleepMs = 1;

struct Step {
    Uint32 atMs;  // since the first frame
    Uint8 type;
    SDLKey key;
};

// The plane goes down and right first, so its shots are seen crossing the window.
const Step kScript[] = {
    {200, SDL_KEYDOWN, SDLK_SPACE},  {250, SDL_KEYUP, SDLK_SPACE},
    {300, SDL_KEYDOWN, SDLK_DOWN},   {600, SDL_KEYUP, SDLK_DOWN},
    {650, SDL_KEYDOWN, SDLK_RIGHT},  {800, SDL_KEYUP, SDLK_RIGHT},
    {850, SDL_KEYDOWN, SDLK_SPACE},  {3000, SDL_KEYUP, SDLK_SPACE},
    {3100, SDL_KEYDOWN, SDLK_m},     {3150, SDL_KEYUP, SDLK_m},
    {3600, SDL_KEYDOWN, SDLK_ESCAPE}, {3650, SDL_KEYUP, SDLK_ESCAPE},
    {3700, SDL_KEYDOWN, SDLK_ESCAPE},
};

void Push(const Step& step)
{
    SDL_Event event = {};
    event.type = step.type;
    event.key.type = step.type;
    event.key.state = step.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = step.key;
    SDL_PushEvent(&event);
}
}  // namespace

int main(int /*argc*/, char* /*argv*/[])
{
    CGameEngine game;
    game.Init("Skirmora session", kWindowWidth, kWindowHeight, 0, false);
    if (game.Running())
        game.ChangeState(CIntroState::Instance());

    const size_t steps = sizeof kScript / sizeof kScript[0];
    size_t next = 0;
    Uint32 start = 0;
    bool started = false;
    int shots = 0;
    int reused = 0;
    while (game.Running()) {
        game.StartFrame(SDL_GetTicks());
        if (!started) {
            start = game.time;
            started = true;
        }
        // One event a frame at most, as each state takes one event per frame.
        if (next < steps && game.time - start >= kScript[next].atMs)
            Push(kScript[next++]);

        const size_t listedBefore = PlayStateProbe::Bullets().m_BulletList.size();
        const size_t pooledBefore = PlayStateProbe::Factory().m_RecycledEntityDictionary.count("Bullet");
        game.HandleEvents();
        if (PlayStateProbe::Bullets().m_BulletList.size() > listedBefore) {
            ++shots;
            if (PlayStateProbe::Factory().m_RecycledEntityDictionary.count("Bullet") < pooledBefore)
                ++reused;
        }
        game.Update();
        game.Draw();
        SDL_Delay(kFrameSleepMs);
    }

    std::cout << "session: " << shots << " shots, " << reused << " from the pool" << std::endl;
    game.Cleanup();
    return game.ExitStatus();
}
