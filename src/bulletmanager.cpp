/*
 * Applies the shared list walks to the bullets.
 */
#include "bulletmanager.h"

#include "bullet.h"

namespace {
// Dead bullets are pooled under this key, so CFactory::Create must be asked for the same name to
// reuse them.
const char* const kKind = "Bullet";
}

void CBulletManager::Cleanup()
{
    DestroyAll(m_BulletList);
}

void CBulletManager::Add(IEntity* bullet)
{
    m_BulletList.push_back(static_cast<CBullet*>(bullet));
}

void CBulletManager::Update(int deltaT)
{
    UpdateAndRetire(m_BulletList, m_Itor, m_Factory, kKind, deltaT);
}

void CBulletManager::Draw(SDL_Surface* screen)
{
    DrawAll(m_BulletList, m_Itor, screen);
}
