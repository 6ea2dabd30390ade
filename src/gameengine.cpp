#include "gameengine.h"

#include <iostream>

#include "SDL.h"

#include "gamestate.h"
#include "window.h"

void CGameEngine::Init(const char* title, int width, int height, int bpp, bool fullscreen)
{
    m_fullscreen = fullscreen;
    m_running = true;
    m_failed = false;
    lasttime = deltaT = time = 0;

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::cerr << "skirmora: cannot start the video system: " << SDL_GetError() << std::endl;
        Fail();
        return;
    }
    SDL_WM_SetCaption(title, title);

    const Uint32 flags = fullscreen ? SDL_FULLSCREEN : 0;
    screen = SDL_SetVideoMode(width, height, bpp, flags);
    if (screen == nullptr) {
        std::cerr << "skirmora: cannot open a " << width << "x" << height
                  << " window: " << SDL_GetError() << std::endl;
        Fail();
        return;
    }

    std::cout << "CGameEngine Init" << std::endl;
}

void CGameEngine::Cleanup()
{
    while (!states.empty()) {
        states.back()->Cleanup();
        states.pop_back();
    }

    // Leave full-screen mode before quitting so the desktop gets its own resolution back.
    if (m_fullscreen)
        screen = SDL_SetVideoMode(kWindowWidth, kWindowHeight, 0, 0);

    std::cout << "CGameEngine Cleanup" << std::endl;
    SDL_Quit();
}

void CGameEngine::ChangeState(CGameState* state)
{
    if (!states.empty()) {
        states.back()->Cleanup();
        states.pop_back();
    }
    states.push_back(state);
    states.back()->Init();
}

void CGameEngine::PushState(CGameState* state)
{
    if (!states.empty())
        states.back()->Pause();
    states.push_back(state);
    states.back()->Init();
}

void CGameEngine::PopState()
{
    if (!states.empty()) {
        states.back()->Cleanup();
        states.pop_back();
    }
    if (!states.empty())
        states.back()->Resume();
}

// Each call reads the top afresh, so a change made while handling events already
// governs the same frame's update and drawing.
void CGameEngine::HandleEvents()
{
    if (!states.empty())
        states.back()->HandleEvents(this);
}

void CGameEngine::Update()
{
    if (!states.empty())
        states.back()->Update(this);
}

void CGameEngine::Draw()
{
    if (!states.empty())
        states.back()->Draw(this);
}
