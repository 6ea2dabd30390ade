/*
 * Moves an enemy freely and draws it if it has a sprite.
 */
#include "enemy.h"

void CEnemy::Update(int deltaT)
{
    // With a sprite 50 high it dies above -50 or below 530.
    FlyFreely(deltaT);
}

void CEnemy::Draw(SDL_Surface* screen)
{
    if (m_Sprite != nullptr)
        m_Sprite->Draw(screen);
}
