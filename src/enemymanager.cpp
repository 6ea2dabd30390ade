/*
 * Applies the shared list walks to the enemies.
 */
#include "enemymanager.h"

#include "enemy.h"

namespace {
const char* const kKind = "Enemy";
}

void CEnemyManager::Cleanup()
{
    DestroyAll(m_EnemyList);
}

void CEnemyManager::Add(IEntity* enemy)
{
    // The cast is unchecked, so only a CEnemy may come in; one not yet marked alive is retired by
    // the next Update.
    m_EnemyList.push_back(static_cast<CEnemy*>(enemy));
}

void CEnemyManager::Update(int deltaT)
{
    UpdateAndRetire(m_EnemyList, m_Itor, m_Factory, kKind, deltaT);
}

void CEnemyManager::Draw(SDL_Surface* screen)
{
    DrawAll(m_EnemyList, m_Itor, screen);
}
