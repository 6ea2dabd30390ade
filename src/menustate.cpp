#include "menustate.h"

#include <iostream>

#include "SDL.h"

#include "gameengine.h"
#include "picture.h"

namespace {
const char* const kMenuPicture = "menu.bmp";
}

CMenuState CMenuState::m_MenuState;

// Read afresh on every visit, so the picture only takes memory while the game is paused.
void CMenuState::Init()
{
    bg = LoadScreenPicture(kMenuPicture);
    std::cout << "CMenuState Init" << std::endl;
}

void CMenuState::Cleanup()
{
    SDL_FreeSurface(bg);
    bg = nullptr;
    std::cout << "CMenuState Cleanup" << std::endl;
}

void CMenuState::Pause()
{
    std::cout << "CMenuState Pause" << std::endl;
}

void CMenuState::Resume()
{
    std::cout << "CMenuState Resume" << std::endl;
}

void CMenuState::HandleEvents(CGameEngine* game)
{
    SDL_Event event;
    if (!SDL_PollEvent(&event))
        return;

    if (event.type == SDL_QUIT)
        game->Quit();
    else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
        game->PopState();  // this state is cleaned up on return
}

void CMenuState::Update(CGameEngine* /*game*/)
{
}

// Without its picture the pause still works: the last frame of play stays on screen.
void CMenuState::Draw(CGameEngine* game)
{
    if (bg != nullptr)
        SDL_BlitSurface(bg, nullptr, game->screen, nullptr);
    SDL_UpdateRect(game->screen, 0, 0, 0, 0);
}
