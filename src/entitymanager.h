#ifndef SKIRMORA_ENTITYMANAGER_H
#define SKIRMORA_ENTITYMANAGER_H

#include <string>

#include "factory.h"

struct SDL_Surface;
class IEntity;

// The live entities of one kind, updated and drawn in the order they were added.
class IEntityManager {
public:
    virtual void Init() = 0;
    virtual void Cleanup() = 0;
    virtual void Add(IEntity* entity) = 0;
    virtual void Remove(std::string UID) = 0;
    virtual int NumOfEntities() = 0;
    virtual void GetEntity(std::string UID) = 0;
    virtual void Update(int deltaT) = 0;
    virtual void Draw(SDL_Surface* screen) = 0;
};

// The walks every manager shares, over its own list with its own cursor.

// Updates each entity once and retires the ones its update left dead in the same pass.
template <class TList>
void UpdateAndRetire(TList& list, typename TList::iterator& itor, CFactory* factory,
                     const std::string& kind, int deltaT)
{
    itor = list.begin();
    while (itor != list.end()) {
        (*itor)->Update(deltaT);
        if ((*itor)->m_Alive) {
            ++itor;
        } else {
            factory->Recycle(kind, *itor);
            itor = list.erase(itor);
        }
    }
}

// Later entities are drawn over earlier ones; dead ones not yet retired still show.
template <class TList>
void DrawAll(TList& list, typename TList::iterator& itor, SDL_Surface* screen)
{
    for (itor = list.begin(); itor != list.end(); ++itor)
        (*itor)->Draw(screen);
}

// Destroys every listed entity, at the end of play.
template <class TList>
void DestroyAll(TList& list)
{
    for (auto* entity : list)
        delete entity;
    list.clear();
}

#endif
