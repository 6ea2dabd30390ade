#ifndef SKIRMORA_GAMESTATE_H
#define SKIRMORA_GAMESTATE_H

class CGameEngine;

// One screen of the game (title, play, pause) while it sits on the engine's stack.
// States are static singletons, so the engine only ever borrows them.
class CGameState {
public:
    virtual void Init() = 0;
    virtual void Cleanup() = 0;

    virtual void Pause() = 0;
    virtual void Resume() = 0;

    virtual void HandleEvents(CGameEngine* game) = 0;
    virtual void Update(CGameEngine* game) = 0;
    virtual void Draw(CGameEngine* game) = 0;

    CGameState(const CGameState&) = delete;
    CGameState& operator=(const CGameState&) = delete;

protected:
    CGameState() = default;
};

#endif
