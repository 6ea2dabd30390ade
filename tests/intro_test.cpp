#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gamefixture.h"
#include "introstate.h"

namespace {

using Lines = std::vector<std::string>;

// A white title, so a pixel's brightness is how far the fade has come.
class IntroTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        WriteSolidBitmap("intro.bmp", kWindowWidth, kWindowHeight, kWhite);
        ASSERT_NO_FATAL_FAILURE(Start(CIntroState::Instance()));
    }

    int Brightness(int x, int y)
    {
        const SDL_Color c = Pixel(x, y);
        EXPECT_TRUE(c.r == c.g && c.g == c.b) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        return c.r;
    }
};

// What the library makes of the white title under a black cover of the given opacity, blended
// in the screen's own format and a window's width as the intro's cover is: SDL 1.2 over SDL2
// over SDL3 (Debian testing's) blends rows narrower than four pixels another way, blue alone.
SDL_Color BlendedWhite(const SDL_PixelFormat* format, Uint8 alpha)
{
    SDL_Surface* title = SDL_CreateRGBSurface(SDL_SWSURFACE, kWindowWidth, 1, format->BitsPerPixel, format->Rmask,
                                              format->Gmask, format->Bmask, format->Amask);
    SDL_Surface* cover = SDL_CreateRGBSurface(SDL_SWSURFACE, kWindowWidth, 1, format->BitsPerPixel, format->Rmask,
                                              format->Gmask, format->Bmask, format->Amask);
    SDL_FillRect(title, nullptr, SDL_MapRGB(title->format, 255, 255, 255));
    SDL_FillRect(cover, nullptr, SDL_MapRGB(cover->format, 0, 0, 0));
    SDL_SetAlpha(cover, SDL_SRCALPHA, alpha);
    SDL_BlitSurface(cover, nullptr, title, nullptr);
    const SDL_Color blend = PixelAt(title, 0, 0);
    SDL_FreeSurface(cover);
    SDL_FreeSurface(title);
    return blend;
}

// Frame k is drawn with the cover at 255 - k, however long the frames take; from frame 255 on
// the title stands alone. Neighbouring opacities blend to different colours, so a cover set a
// frame late shows.
TEST_F(IntroTest, FadesInOverTwoHundredFiftyFiveFramesWhateverTheirLength)
{
    for (int k = 1; k <= 300; ++k) {
        Frame(k % 2 == 1 ? 1 : 700);
        const SDL_Color expected = k < 255 ? BlendedWhite(game.screen->format, static_cast<Uint8>(255 - k)) : kWhite;
        for (const SDL_Rect& p : {SDL_Rect{0, 0, 0, 0}, SDL_Rect{320, 240, 0, 0}, SDL_Rect{639, 479, 0, 0}}) {
            const SDL_Color seen = Pixel(p.x, p.y);
            ASSERT_TRUE(SameColour(seen, expected))
                << "frame " << k << " at (" << p.x << "," << p.y << "): " << int(seen.r) << "," << int(seen.g)
                << "," << int(seen.b) << ", expected " << int(expected.r) << "," << int(expected.g) << ","
                << int(expected.b);
        }
    }
    EXPECT_TRUE(game.Running());
}

// A paletted display blends by nearest colours, so only the course of the fade is known.
TEST_F(IntroTest, FadesInOnAPalettedScreenToo)
{
    Finish();
    ASSERT_NO_FATAL_FAILURE(Start(CIntroState::Instance(), 8));
    const auto centre = [this] {
        const Uint8 index = static_cast<Uint8*>(game.screen->pixels)[240 * game.screen->pitch + 320];
        const SDL_Color c = game.screen->format->palette->colors[index];
        return (c.r + c.g + c.b) / 3;
    };
    Frame();
    EXPECT_LT(centre(), 64) << "frame 1";
    for (int k = 2; k <= 128; ++k)
        Frame();
    EXPECT_GT(centre(), 64) << "frame 128";
    EXPECT_LT(centre(), 192) << "frame 128";
    for (int k = 129; k <= 255; ++k)
        Frame();
    EXPECT_EQ(centre(), 255) << "frame 255";
}

// Each case is followed by an Escape: the case's event must have used up its frame alone.
TEST_F(IntroTest, KeysAndEventsTakeOneFrameEach)
{
    using Event = std::function<void()>;
    const auto keyDown = [](SDLKey key) { return [key] { PushKey(SDL_KEYDOWN, key); }; };
    const auto keyUp = [](SDLKey key) { return [key] { PushKey(SDL_KEYUP, key); }; };
    const auto mouse = [](Uint8 type) {
        return [type] {
            SDL_Event event = {};
            event.type = type;
            SDL_PushEvent(&event);
        };
    };
    const Lines untouched = {"CGameEngine Init", "CIntroState Init"};
    struct Case {
        const char* name;
        Event event;
        bool runningAfter;
        Lines linesAfter;
    };
    const Case cases[] = {
        {"space", keyDown(SDLK_SPACE), true,
         {"CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CPlayState Init"}},
        {"escape", keyDown(SDLK_ESCAPE), false, untouched},
        {"window closed", [] { PushQuit(); }, false, untouched},
        {"another key", keyDown(SDLK_a), true, untouched},
        {"return", keyDown(SDLK_RETURN), true, untouched},
        {"m", keyDown(SDLK_m), true, untouched},
        {"an arrow", keyDown(SDLK_RIGHT), true, untouched},
        {"space released", keyUp(SDLK_SPACE), true, untouched},
        {"escape released", keyUp(SDLK_ESCAPE), true, untouched},
        {"mouse button", mouse(SDL_MOUSEBUTTONDOWN), true, untouched},
        {"mouse moved", mouse(SDL_MOUSEMOTION), true, untouched},
    };
    Finish();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = out.Lines().size();
        Start(CIntroState::Instance());
        c.event();
        Press(SDLK_ESCAPE);
        Frame();
        EXPECT_EQ(game.Running(), c.runningAfter);
        EXPECT_EQ(LinesAfter(before), c.linesAfter);
        Frame();
        EXPECT_FALSE(game.Running());
        Finish();
        EXPECT_EQ(game.ExitStatus(), 0);
    }
}

TEST_F(IntroTest, SpaceHandsTheSameFrameToPlay)
{
    for (int k = 0; k < 255; ++k)
        Frame();
    ASSERT_EQ(Brightness(320, 240), 255);
    const size_t before = out.Lines().size();
    Press(SDLK_SPACE);
    Frame();
    EXPECT_EQ(LinesAfter(before), (Lines{"CIntroState Cleanup", "CPlayState Init"}));
    // Play has cleared the title away and drawn its plane in the same frame.
    EXPECT_TRUE(SameColour(Pixel(320, 240), kBlack));
    EXPECT_TRUE(SameColour(Pixel(32, 32), (SDL_Color{0, 200, 0, 0})));
}

TEST_F(IntroTest, EscapeAndCloseEndTheRunAfterTheFrameHasBeenDrawn)
{
    Finish();
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "window closed" : "escape");
        const size_t before = out.Lines().size();
        Start(CIntroState::Instance());
        for (int k = 0; k < 100; ++k)
            Frame();
        close ? PushQuit() : Press(SDLK_ESCAPE);
        Frame();
        EXPECT_FALSE(game.Running());
        EXPECT_NEAR(Brightness(320, 240), 101, 1);
        Finish();
        EXPECT_EQ(game.ExitStatus(), 0);
        EXPECT_EQ(LinesAfter(before),
                  (Lines{"CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CGameEngine Cleanup"}));
    }
}

}  // namespace
