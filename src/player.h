#ifndef SKIRMORA_PLAYER_H
#define SKIRMORA_PLAYER_H

#include "entity.h"

// The player's plane: steered at a fixed speed per axis, always wholly inside the window.
class CPlayer : public IMovableEntity {
public:
    static constexpr float kSpeed = 500.0f;

    CPlayer() = default;
    ~CPlayer() override = default;

    void Update(int deltaT) override;
    void Draw(SDL_Surface* screen) override;

    // Starts at rest in the top-left corner with the given sprite, which it then owns.
    void Init(CSprite* sprite)
    {
        m_Sprite = sprite;
        m_X = 0.0f;
        m_Y = 0.0f;
        m_XVel = 0.0f;
        m_YVel = 0.0f;
    }

    void StopX() { m_XVel = 0.0f; }
    void StopY() { m_YVel = 0.0f; }
    void MoveLeft() { m_XVel = -kSpeed; }
    void MoveRight() { m_XVel = kSpeed; }
    void MoveUp() { m_YVel = -kSpeed; }
    void MoveDown() { m_YVel = kSpeed; }

    int m_HP = 0;
};

#endif
