/*
 * Each update steps the plane, then its sprite; Draw needs Init first.
 */
#include "player.h"

void CPlayer::Update(int deltaT)
{
    StepInsideWindow(deltaT);
    RunSprite(deltaT);
}

void CPlayer::Draw(SDL_Surface* screen)
{
    m_Sprite->Draw(screen);
}
