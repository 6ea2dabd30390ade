#include "introstate.h"

#include <iostream>
#include <string>

#include "SDL.h"

#include "gameengine.h"
#include "picture.h"
#include "playstate.h"

namespace {
const char* const kIntroPicture = "intro.bmp";
const int kOpaque = 255;

// An opaque black cover of the picture's size that the fade makes ever more transparent.
// SDL blends no paletted source, so over a paletted screen the cover is true colour.
SDL_Surface* MakeFader(const SDL_Surface* picture)
{
    const SDL_PixelFormat* format = picture->format;
    SDL_Surface* fader =
        format->palette != nullptr
            ? SDL_CreateRGBSurface(SDL_SRCALPHA, picture->w, picture->h, 32, 0xff0000, 0x00ff00, 0x0000ff, 0)
            : SDL_CreateRGBSurface(SDL_SRCALPHA, picture->w, picture->h, format->BitsPerPixel,
                                   format->Rmask, format->Gmask, format->Bmask, format->Amask);
    if (fader == nullptr) {
        ReportPictureProblem(kIntroPicture, std::string("cannot make its fade: ") + SDL_GetError());
        return nullptr;
    }
    SDL_FillRect(fader, nullptr, SDL_MapRGB(fader->format, 0, 0, 0));
    SDL_SetAlpha(fader, SDL_SRCALPHA, kOpaque);
    return fader;
}
}  // namespace

CIntroState CIntroState::m_IntroState;

void CIntroState::Init()
{
    bg = LoadScreenPicture(kIntroPicture);
    fader = bg != nullptr ? MakeFader(bg) : nullptr;
    alpha = kOpaque;

    std::cout << "CIntroState Init" << std::endl;
}

void CIntroState::Cleanup()
{
    SDL_FreeSurface(bg);
    SDL_FreeSurface(fader);
    bg = nullptr;
    fader = nullptr;
    std::cout << "CIntroState Cleanup" << std::endl;
}

void CIntroState::Pause()
{
    std::cout << "CIntroState Pause" << std::endl;
}

void CIntroState::Resume()
{
    std::cout << "CIntroState Resume" << std::endl;
}

void CIntroState::HandleEvents(CGameEngine* game)
{
    // The title could not be shown; Init has said why, so end the run.
    if (fader == nullptr) {
        game->Fail();
        return;
    }

    SDL_Event event;
    if (!SDL_PollEvent(&event))
        return;

    if (event.type == SDL_QUIT) {
        game->Quit();
    } else if (event.type == SDL_KEYDOWN) {
        if (event.key.keysym.sym == SDLK_ESCAPE)
            game->Quit();
        else if (event.key.keysym.sym == SDLK_SPACE)
            game->ChangeState(CPlayState::Instance());  // this state is cleaned up on return
    }
}

// The fade counts frames, not milliseconds, so it lasts 255 frames on any machine.
void CIntroState::Update(CGameEngine* /*game*/)
{
    if (fader == nullptr)
        return;
    alpha = alpha > 0 ? alpha - 1 : 0;
    SDL_SetAlpha(fader, SDL_SRCALPHA, static_cast<Uint8>(alpha));
}

void CIntroState::Draw(CGameEngine* game)
{
    if (fader == nullptr)
        return;
    SDL_BlitSurface(bg, nullptr, game->screen, nullptr);
    if (alpha != 0)
        SDL_BlitSurface(fader, nullptr, game->screen, nullptr);
    SDL_UpdateRect(game->screen, 0, 0, 0, 0);
}
