// Any bytes as a sprite picture: through the image manager's load, conversion and colour
// key, into a sprite of each kind the game builds when the picture is usable for it, and
// drawn in and around the window. The same bytes then go the title and pause screens' way.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "SDL.h"

#include "imagemanager.h"
#include "picture.h"
#include "sprite.h"
#include "window.h"

namespace {
SDL_Surface* screen = nullptr;
std::string picture;
std::stringbuf reports;

struct Kind {
    int frames;
    int frameMs;
    bool playOnce;
};
// The plane, the enemy and bullet, and the explosion.
const Kind kKinds[] = {{3, 50, false}, {1, 0, false}, {16, 15, true}};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0 ||
        (screen = SDL_SetVideoMode(kWindowWidth, kWindowHeight, 32, 0)) == nullptr) {
        std::fprintf(stderr, "fuzz_picture: no screen: %s\n", SDL_GetError());
        std::abort();
    }
    char dir[] = "/dev/shm/skirmora-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        std::abort();
    picture = std::string(dir) + "/playerplane.bmp";
    std::cerr.rdbuf(&reports);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(picture.c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        std::abort();

    CImageManager images;
    images.LoadImage(picture);
    SDL_Surface* image = images.GetImage(picture);
    if (image == nullptr && images.m_LoadErrors[picture].empty())
        std::abort();  // a failure the player would be told nothing about
    if (image != nullptr) {
        for (const Kind& kind : kKinds) {
            if (image->w < kind.frames)
                continue;
            CSprite sprite(image, 0.0f, 0.0f, kind.frameMs, kind.frames);
            sprite.m_PlayOnce = kind.playOnce;
            const float w = sprite.m_FrameRect.w;
            const float h = sprite.m_FrameRect.h;
            const float places[][2] = {{0, 0}, {-w / 2, -h / 2}, {kWindowWidth - w / 2, kWindowHeight - h / 2},
                                       {kWindowWidth + 1, 0}, {-w - 1, kWindowHeight + 1}, {100.5f, 200.25f}};
            for (const auto& place : places) {
                sprite.m_X = place[0];
                sprite.m_Y = place[1];
                sprite.Update(16);
                sprite.Draw(screen);
                if (sprite.m_CurrentFrame < 0 || sprite.m_CurrentFrame >= kind.frames)
                    std::abort();
                if (!sprite.CheckCollision(&sprite))
                    std::abort();
            }
        }
    }
    images.Cleanup();

    reports.str("");
    SDL_Surface* screenPicture = LoadScreenPicture(picture);
    if (screenPicture == nullptr && reports.str().find("cannot use picture") == std::string::npos)
        std::abort();
    if (screenPicture != nullptr)
        SDL_BlitSurface(screenPicture, nullptr, screen, nullptr);
    SDL_FreeSurface(screenPicture);
    return 0;
}
