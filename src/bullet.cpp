/*
 * Moves a bullet at its set velocity and draws its sprite.
 */
#include "bullet.h"

void CBullet::Update(int deltaT)
{
    // At -400 pixels per second a 16 ms frame lifts it 6.4 pixels.
    FlyFreely(deltaT);
}

void CBullet::Draw(SDL_Surface* screen)
{
    if (m_Sprite != nullptr)
        m_Sprite->Draw(screen);
}
