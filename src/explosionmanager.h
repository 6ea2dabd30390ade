/*
 * Owns the running explosions: each stays listed until its sprite has looped once, then Update
 * gives it to the factory's pool.
 */
#ifndef SKIRMORA_EXPLOSIONMANAGER_H
#define SKIRMORA_EXPLOSIONMANAGER_H

#include <list>
#include <string>

#include "entitymanager.h"

class CExplosion;

class CExplosionManager : public IEntityManager {
public:
    CExplosionManager() = default;
    CExplosionManager(const CExplosionManager&) = delete;
    CExplosionManager& operator=(const CExplosionManager&) = delete;

    // Hides nothing of the Init below, which takes no factory and does nothing; this one must run
    // before an explosion ends.
    void Init(CFactory* factory) { m_Factory = factory; }

    void Init() override {}
    // Destroys the explosions still listed, at the end of play.
    void Cleanup() override;
    void Add(IEntity* explosion) override;
    void Remove(std::string /*UID*/) override {}
    int NumOfEntities() override { return static_cast<int>(m_ExplosionList.size()); }
    void GetEntity(std::string /*UID*/) override {}
    void Update(int deltaT) override;
    void Draw(SDL_Surface* screen) override;
    virtual ~CExplosionManager() = default;

    CFactory* m_Factory = nullptr;
    std::list<CExplosion*> m_ExplosionList;
    // Each walk restarts it at the front, so the list may be swapped between walks.
    std::list<CExplosion*>::iterator m_Itor;
};

#endif
