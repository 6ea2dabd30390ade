#ifndef SKIRMORA_ENEMY_H
#define SKIRMORA_ENEMY_H

#include "entity.h"

// An enemy plane: flies freely and is gone once past the top or bottom of the window.
// Whoever places one gives it its position, sprite and alive flag.
class CEnemy : public IMovableEntity {
public:
    CEnemy() = default;
    ~CEnemy() override = default;

    void Update(int deltaT) override;
    void Draw(SDL_Surface* screen) override;

    int m_HP = 0;
};

#endif
