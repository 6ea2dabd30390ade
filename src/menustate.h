#ifndef SKIRMORA_MENUSTATE_H
#define SKIRMORA_MENUSTATE_H

#include "gamestate.h"

struct SDL_Surface;

// The pause screen, pushed over play with M and popped with Escape.
class CMenuState : public CGameState {
public:
    void Init() override;
    void Cleanup() override;

    void Pause() override;
    void Resume() override;

    void HandleEvents(CGameEngine* game) override;
    void Update(CGameEngine* game) override;
    void Draw(CGameEngine* game) override;

    static CMenuState* Instance() { return &m_MenuState; }

protected:
    CMenuState() = default;

private:
    static CMenuState m_MenuState;

    SDL_Surface* bg = nullptr;
};

#endif
