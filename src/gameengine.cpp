#include "gameengine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "SDL.h"

#include "gamestate.h"
#include "window.h"

namespace {
const char* const kDriverVariable = "SDL_VIDEODRIVER";
const int kSettingSize = 64;
// The video drivers that show the game in a window, in the order tried when nobody names one.
// Left to itself SDL falls back to drivers that open no window or draw into the terminal, and
// some of those take the terminal over, or end the process, before the game can say a word.
const char* const kWindowDrivers[] = {"x11", "wayland", "windows", "windib", "directx"};

// Whether the environment names a Wayland session; without one the Wayland library complains on
// stderr while SDL merely asks whether it is there.
bool InWaylandSession()
{
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return socket != nullptr && socket[0] != '\0' &&
           (socket[0] == '/' || (runtime != nullptr && runtime[0] != '\0'));
}

// Names the video driver SDL is to start, or none with an empty name. The environment keeps the
// very text it is given, so that text lives as long as the program.
void NameDriver(const char* driver)
{
    static char setting[kSettingSize];
    std::snprintf(setting, sizeof setting, "%s=%s", kDriverVariable, driver);
    putenv(setting);
}

bool WorthTrying(const char* driver)
{
    return std::strcmp(driver, "wayland") != 0 || InWaylandSession();
}

// Starts SDL's video on the first window driver that works, naming each one to SDL in turn, and
// leaves the variable naming none again. SDL with a single driver (the browser's) takes the first.
bool StartInAWindow()
{
    bool started = false;
    for (const char* driver : kWindowDrivers) {
        if (!WorthTrying(driver))
            continue;
        NameDriver(driver);
        started = SDL_Init(SDL_INIT_VIDEO) == 0;
        if (started)
            break;
        // Undone, or SDL 1.2 over SDL2 claims the next try succeeded while starting nothing.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    NameDriver("");
    return started;
}

// Starts SDL's video on the driver the user named in the variable, or else in a window; says why
// on stderr when it cannot.
bool StartVideo()
{
    const char* asked = std::getenv(kDriverVariable);
    if (asked != nullptr && asked[0] != '\0') {
        if (SDL_Init(SDL_INIT_VIDEO) == 0)
            return true;
        std::cerr << "skirmora: cannot start the video system: " << SDL_GetError() << std::endl;
        return false;
    }
    if (StartInAWindow())
        return true;
    std::cerr << "skirmora: no display to show the game on: found no X server or Wayland session to"
              << " open a window on; run it on a desktop or set DISPLAY (or name a video driver in"
              << " SDL_VIDEODRIVER, for example SDL_VIDEODRIVER=dummy to run it unseen)" << std::endl;
    return false;
}
}  // namespace

void CGameEngine::Init(const char* title, int width, int height, int bpp, bool fullscreen)
{
    m_fullscreen = fullscreen;
    m_running = true;
    m_failed = false;
    lasttime = deltaT = time = 0;

    if (!StartVideo()) {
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
