#include "explosion.h"

namespace {
const float kDriftShare = 0.5f;  // an explosion keeps half the speed of what blew up
}

// Starts at the top-left corner of what blew up, whatever the two sprites' sizes.
void CExplosion::Init(IMovableEntity* entity, CSprite* sprite)
{
    m_X = entity->m_X;
    m_Y = entity->m_Y;
    m_XVel = entity->m_XVel * kDriftShare;
    m_YVel = entity->m_YVel * kDriftShare;
    m_Sprite = sprite;
    m_Sprite->m_PlayOnce = true;
}

void CExplosion::Update(int deltaT)
{
    StepInsideWindow(deltaT);
    RunSprite(deltaT);
    if (m_Sprite->m_NumOfLoops > 0)
        m_Alive = false;
}

void CExplosion::Draw(SDL_Surface* screen)
{
    if (m_Alive)
        m_Sprite->Draw(screen);
}
