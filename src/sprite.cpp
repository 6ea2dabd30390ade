#include "sprite.h"

#include <cassert>

CSprite::CSprite(SDL_Surface* img, float x, float y, int framerate, int maxframe)
{
    Init(img, x, y, framerate, maxframe);
}

void CSprite::Init(SDL_Surface* img, float x, float y, int framerate, int maxframe)
{
    assert(img != nullptr && maxframe >= 1);

    m_Img = img;
    m_X = x;
    m_Y = y;
    m_FrameRate = framerate;
    m_MaxFrame = maxframe;

    m_CurrentFrame = 0;
    m_LastFrameTime = 0;
    m_NumOfLoops = 0;
    m_PlayOnce = false;

    const Uint16 frameHeight = static_cast<Uint16>(img->h);
    const Uint16 frameWidth = static_cast<Uint16>(img->w / maxframe);
    m_CollisionRect.h = m_DestRect.h = m_FrameRect.h = frameHeight;
    m_CollisionRect.w = m_DestRect.w = m_FrameRect.w = frameWidth;

    m_CollisionRect.x = 0;
    m_CollisionRect.y = 0;
    m_FrameRect.y = 0;
}

void CSprite::Update(int deltaT)
{
    if (Finished())
        return;

    // A countdown that restarts from a whole frame: at most one advance per update,
    // and the overshoot of a long frame is dropped.
    m_LastFrameTime -= deltaT;
    if (m_LastFrameTime <= 0) {
        ++m_CurrentFrame;
        m_LastFrameTime = m_FrameRate;
    }
    if (m_CurrentFrame >= m_MaxFrame) {
        ++m_NumOfLoops;
        m_CurrentFrame = 0;
    }

    m_DestRect.x = static_cast<Sint16>(static_cast<int>(m_X));
    m_DestRect.y = static_cast<Sint16>(static_cast<int>(m_Y));
    m_FrameRect.x = static_cast<Sint16>(m_CurrentFrame * m_FrameRect.w);
}

// The blit writes the rectangle it really covered back into m_DestRect; the entities'
// bounds tests read that clipped size until the next draw.
void CSprite::Draw(SDL_Surface* screen)
{
    if (Finished())
        return;
    SDL_UpperBlit(m_Img, &m_FrameRect, screen, &m_DestRect);
}

namespace {
// The collision box on the screen, in whole pixels; right and bottom are measured
// from the position itself, not from the offset corner.
struct Box {
    int left, top, right, bottom;
};

Box BoxOf(const CSprite& sprite)
{
    const int x = static_cast<int>(sprite.m_X);
    const int y = static_cast<int>(sprite.m_Y);
    const SDL_Rect& box = sprite.m_CollisionRect;
    return {x + box.x, y + box.y, x + box.w, y + box.h};
}
}  // namespace

// Both edges count: boxes that only touch collide.
bool CSprite::CheckCollision(CSprite* spr)
{
    const Box mine = BoxOf(*this);
    const Box other = BoxOf(*spr);
    return mine.right >= other.left && other.right >= mine.left &&
           mine.bottom >= other.top && other.bottom >= mine.top;
}
