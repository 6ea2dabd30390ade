#ifndef SKIRMORA_GAMEENGINE_H
#define SKIRMORA_GAMEENGINE_H

#include <vector>

#include "SDL_stdinc.h"

struct SDL_Surface;
class CGameState;

// Owns the window, the frame clock and the stack of game states; only the top state runs.
class CGameEngine {
public:
    CGameEngine() = default;
    CGameEngine(const CGameEngine&) = delete;
    CGameEngine& operator=(const CGameEngine&) = delete;

    void Init(const char* title, int width, int height, int bpp, bool fullscreen);
    void Cleanup();

    void ChangeState(CGameState* state);
    void PushState(CGameState* state);
    void PopState();

    // Takes a clock reading at the start of a frame; unsigned arithmetic survives the clock's wrap.
    void StartFrame(Uint32 now)
    {
        time = now;
        deltaT = time - lasttime;
        lasttime = time;
    }

    void HandleEvents();
    void Update();
    void Draw();

    bool Running() const { return m_running; }
    void Quit() { m_running = false; }

    // Ends the run after this frame as a failure; whoever calls it has already said why on stderr.
    void Fail()
    {
        m_running = false;
        m_failed = true;
    }
    int ExitStatus() const { return m_failed ? 1 : 0; }

    SDL_Surface* screen = nullptr;
    Uint32 time = 0;
    Uint32 deltaT = 0;
    Uint32 lasttime = 0;

private:
    std::vector<CGameState*> states;
    bool m_running = false;
    bool m_fullscreen = false;
    bool m_failed = false;
};

#endif
