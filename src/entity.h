#ifndef SKIRMORA_ENTITY_H
#define SKIRMORA_ENTITY_H

#include <string>

#include "sprite.h"
#include "window.h"

// Every object of play: a position, an alive flag and the sprite it owns.
class IEntity {
public:
    IEntity() = default;
    virtual ~IEntity() { delete m_Sprite; }
    IEntity(const IEntity&) = delete;
    IEntity& operator=(const IEntity&) = delete;

    virtual void Update(int deltaT) = 0;
    virtual void Draw(SDL_Surface* screen) = 0;

    // Frees the sprite and leaves none behind, so it can never be freed twice.
    void DropSprite()
    {
        delete m_Sprite;
        m_Sprite = nullptr;
    }

    float m_X = 0.0f;
    float m_Y = 0.0f;
    bool m_Alive = false;
    std::string m_UID;
    CSprite* m_Sprite = nullptr;
};

// An entity with a velocity in pixels per second.
class IMovableEntity : public IEntity {
public:
    float m_XVel = 0.0f;
    float m_YVel = 0.0f;

protected:
    static double Seconds(int deltaT) { return deltaT / 1000.0; }

    // Each axis takes its step whole when it lands strictly inside the window, or not
    // at all, so the entity never slides up to the edge.
    void StepInsideWindow(int deltaT)
    {
        const double t = Seconds(deltaT);
        const float newX = static_cast<float>(m_X + m_XVel * t);
        if (newX > 0 && newX < kWindowWidth - m_Sprite->m_DestRect.w)
            m_X = newX;
        const float newY = static_cast<float>(m_Y + m_YVel * t);
        if (newY > 0 && newY < kWindowHeight - m_Sprite->m_DestRect.h)
            m_Y = newY;
    }

    // Moves without limit and dies once past the top or bottom by more than the height
    // the sprite last showed; leaving sideways is harmless.
    void FlyFreely(int deltaT)
    {
        const double t = Seconds(deltaT);
        m_X = static_cast<float>(m_X + m_XVel * t);
        m_Y = static_cast<float>(m_Y + m_YVel * t);
        if (m_Sprite == nullptr)
            return;
        const int h = m_Sprite->m_DestRect.h;
        if (m_Y < -h || m_Y > h + kWindowHeight)
            m_Alive = false;
        RunSprite(deltaT);
    }

    void RunSprite(int deltaT)
    {
        m_Sprite->m_X = m_X;
        m_Sprite->m_Y = m_Y;
        m_Sprite->Update(deltaT);
    }
};

#endif
