/*
 * Owns the enemies in play from Add until Update passes the dead ones to the factory's pool or
 * Cleanup deletes them.
 */
#ifndef SKIRMORA_ENEMYMANAGER_H
#define SKIRMORA_ENEMYMANAGER_H

#include <list>
#include <string>

#include "entitymanager.h"

class CEnemy;

class CEnemyManager : public IEntityManager {
public:
    CEnemyManager() = default;
    // A copy would list the same enemies, and cleaning up both would delete each twice.
    CEnemyManager(const CEnemyManager&) = delete;
    CEnemyManager& operator=(const CEnemyManager&) = delete;

    void Init(CFactory* factory) { m_Factory = factory; }

    void Init() override {}
    // Destroys the enemys still listed, at the end of play.
    void Cleanup() override;
    void Add(IEntity* enemy) override;
    void Remove(std::string /*UID*/) override {}
    // Counts enemies marked dead since the last Update too, as only that pass unlists them.
    int NumOfEntities() override { return static_cast<int>(m_EnemyList.size()); }
    void GetEntity(std::string /*UID*/) override {}
    void Update(int deltaT) override;
    void Draw(SDL_Surface* screen) override;
    virtual ~CEnemyManager() = default;

    CFactory* m_Factory = nullptr;
    std::list<CEnemy*> m_EnemyList;
    std::list<CEnemy*>::iterator m_Itor;
};

#endif
