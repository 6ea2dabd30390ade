/*
 * Owns the bullets in flight: Add takes them in, Update moves them and hands the dead to the
 * factory's pool, and Cleanup deletes the rest.
 */
#ifndef SKIRMORA_BULLETMANAGER_H
#define SKIRMORA_BULLETMANAGER_H

#include <list>
#include <string>

#include "entitymanager.h"

class CBullet;

class CBulletManager : public IEntityManager {
public:
    CBulletManager() = default;
    CBulletManager(const CBulletManager&) = delete;
    CBulletManager& operator=(const CBulletManager&) = delete;

    // Must come before the first Update that finds a dead bullet; the factory is borrowed, and
    // Cleanup leaves it alone.
    void Init(CFactory* factory) { m_Factory = factory; }

    void Init() override {}
    // Destroys the bullets still listed, at the end of play.
    void Cleanup() override;
    void Add(IEntity* bullet) override;
    void Remove(std::string /*UID*/) override {}
    int NumOfEntities() override { return static_cast<int>(m_BulletList.size()); }
    void GetEntity(std::string /*UID*/) override {}
    void Update(int deltaT) override;
    void Draw(SDL_Surface* screen) override;
    virtual ~CBulletManager() = default;

    CFactory* m_Factory = nullptr;
    std::list<CBullet*> m_BulletList;
    // Shared by Update and Draw, so neither may run inside the other.
    std::list<CBullet*>::iterator m_Itor;
};

#endif
