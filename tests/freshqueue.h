#ifndef SKIRMORA_TESTS_FRESHQUEUE_H
#define SKIRMORA_TESTS_FRESHQUEUE_H

#include "SDL.h"

// A new window reports being shown and gaining focus: no event on the classic dummy driver,
// sixteen on SDL 1.2 over SDL2. Tests and scripted sessions count the game's frames from the
// events they push themselves, so they let these go first.
inline void LetGoOfTheWindowsOwnEvents()
{
    SDL_Event opening;
    while (SDL_PollEvent(&opening)) {
    }
}

#endif
