/*
 * Applies the shared list walks to the explosions.
 */
#include "explosionmanager.h"

#include "explosion.h"

namespace {
const char* const kKind = "Explosion";
}

void CExplosionManager::Cleanup()
{
    DestroyAll(m_ExplosionList);
}

void CExplosionManager::Add(IEntity* explosion)
{
    // CExplosion::Init leaves m_Alive as it was, so the caller must set it, or the next Update
    // retires the explosion at once.
    m_ExplosionList.push_back(static_cast<CExplosion*>(explosion));
}

void CExplosionManager::Update(int deltaT)
{
    UpdateAndRetire(m_ExplosionList, m_Itor, m_Factory, kKind, deltaT);
}

void CExplosionManager::Draw(SDL_Surface* screen)
{
    DrawAll(m_ExplosionList, m_Itor, screen);
}
