#ifndef SKIRMORA_INTROSTATE_H
#define SKIRMORA_INTROSTATE_H

#include "gamestate.h"

struct SDL_Surface;

// The title screen: fades in from black over 255 frames, then waits for Space or Escape.
class CIntroState : public CGameState {
public:
    void Init() override;
    void Cleanup() override;

    void Pause() override;
    void Resume() override;

    void HandleEvents(CGameEngine* game) override;
    void Update(CGameEngine* game) override;
    void Draw(CGameEngine* game) override;

    static CIntroState* Instance() { return &m_IntroState; }

protected:
    CIntroState() = default;

private:
    static CIntroState m_IntroState;

    SDL_Surface* bg = nullptr;
    SDL_Surface* fader = nullptr;
    int alpha = 0;
};

#endif
