#ifndef SKIRMORA_EXPLOSION_H
#define SKIRMORA_EXPLOSION_H

#include "entity.h"

// What is left where an enemy was hit: drifts on at half its speed, inside the window,
// plays its strip once and is gone.
class CExplosion : public IMovableEntity {
public:
    CExplosion() = default;
    ~CExplosion() override = default;

    void Update(int deltaT) override;
    void Draw(SDL_Surface* screen) override;

    void Init(IMovableEntity* entity, CSprite* sprite);
};

#endif
