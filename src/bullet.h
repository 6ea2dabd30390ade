#ifndef SKIRMORA_BULLET_H
#define SKIRMORA_BULLET_H

#include "entity.h"

// A shot of the player's plane, flying straight up until it has left the window.
class CBullet : public IMovableEntity {
public:
    static constexpr float kSpeed = 400.0f;

    CBullet() { Init(nullptr); }
    ~CBullet() override = default;

    void Update(int deltaT) override;
    void Draw(SDL_Surface* screen) override;

    // Prepares a new or pooled bullet for its shot with its new sprite.
    void Init(CSprite* sprite)
    {
        m_Sprite = sprite;
        m_X = 0.0f;
        m_Y = 0.0f;
        m_XVel = 0.0f;
        m_YVel = -kSpeed;
        m_Alive = true;
    }
};

#endif
