#include "gameengine.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include <strings.h>

#include "SDL.h"

#include "gamestate.h"
#include "window.h"

namespace {
// Drivers that SDL falls back to when it finds no display: they open no window, or they
// draw the game as text into the terminal it was started from.
const char* const kWindowlessDrivers[] = {"dummy", "offscreen", "caca", "aalib"};
const int kDriverNameSize = 64;

// The windowless driver SDL picked by itself, or nothing. Whoever sets SDL_VIDEODRIVER
// has chosen the driver, so it is never second-guessed.
std::string UnaskedWindowlessDriver()
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && asked[0] != '\0')
        return "";
    char name[kDriverNameSize];
    if (SDL_VideoDriverName(name, sizeof name) == nullptr)
        return "";
    for (const char* windowless : kWindowlessDrivers)
        if (strcasecmp(name, windowless) == 0)
            return name;
    return "";
}
}  // namespace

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
    const std::string driver = UnaskedWindowlessDriver();
    if (!driver.empty()) {
        // Give the terminal back first, or a text driver's screen would swallow the line.
        SDL_Quit();
        std::cerr << "skirmora: no display to show the game on: SDL fell back to its \"" << driver
                  << "\" video driver, which opens no window; run it on a desktop or set DISPLAY"
                  << " (SDL_VIDEODRIVER=" << driver << " runs it that way regardless)" << std::endl;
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
