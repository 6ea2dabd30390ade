/*
 * Drives the game between play and the menu and checks that play is left exactly as it was. A test
 * queues key events, and the next Frame consumes them, so a visit is M and a frame, then Escape
 * and a frame. The outcome is read from three places: the progress lines on standard output, the
 * pixels of the engine's screen, and play's own state through PlayStateProbe.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gamefixture.h"
#include "playstate.h"

namespace {

using Lines = std::vector<std::string>;

const SDL_Color kMenuBlue = {50, 100, 200, 0};  // the plain menu.bmp of the test pictures
const SDL_Color kPlaneGreen = {0, 200, 0, 0};

class MenuTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // An ASSERT that fails inside Start returns only from Start; the macro also stops SetUp,
        // so no frame is run on an engine that failed to start.
        ASSERT_NO_FATAL_FAILURE(Start(CPlayState::Instance()));
        Frame();
    }

    // Returns a copy, since later frames draw into the same surface. It takes whole rows by pitch,
    // so two results compare byte for byte only while the screen keeps its format and size.
    std::vector<Uint8> Screen() const
    {
        const Uint8* pixels = static_cast<const Uint8*>(game.screen->pixels);
        return {pixels, pixels + game.screen->pitch * game.screen->h};
    }
};

TEST_F(MenuTest, EachVisitPausesPlayAndResumesItWithItsOwnLines)
{
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(visit);
        size_t before = out.Lines().size();
        Press(SDLK_m);
        Frame();
        EXPECT_EQ(LinesAfter(before), (Lines{"CPlayState Pause", "CMenuState Init"}));
        EXPECT_TRUE(SameColour(Pixel(320, 240), kMenuBlue));

        before = out.Lines().size();
        Press(SDLK_ESCAPE);
        Frame();
        EXPECT_EQ(LinesAfter(before), (Lines{"CMenuState Cleanup", "CPlayState Resume"}));
        EXPECT_TRUE(game.Running());
        EXPECT_TRUE(SameColour(Pixel(320, 240), kBlack));
    }
    // The key that leaves the menu ends the run in play.
    Press(SDLK_ESCAPE);
    Frame();
    EXPECT_FALSE(game.Running());
}

TEST_F(MenuTest, MInTheMenuDoesNothingSoOneEscapeReturnsToPlay)
{
    const size_t before = out.Lines().size();
    // The first press opens the menu and the other two arrive inside it. Had they stacked further
    // menus, the single Escape below would not reach play.
    for (int press = 0; press < 3; ++press) {
        Press(SDLK_m);
        Frame();
    }
    EXPECT_EQ(LinesAfter(before), (Lines{"CPlayState Pause", "CMenuState Init"}));
    Press(SDLK_ESCAPE);
    Frame();
    EXPECT_EQ(LinesAfter(before), (Lines{"CPlayState Pause", "CMenuState Init", "CMenuState Cleanup",
                                         "CPlayState Resume"}));
    EXPECT_TRUE(SameColour(Pixel(320, 240), kBlack));
}

// Play stands still under the menu: keys pressed or released there never reach it, and the
// first frame after the menu moves the plane by that one frame's time only.
TEST_F(MenuTest, EventsAndTimeInTheMenuNeverReachPlay)
{
    PlayStateProbe::Player().m_X = 100.0f;
    PlayStateProbe::Player().m_Y = 100.0f;
    Press(SDLK_RIGHT);
    // A frame of 0 ms lets play register the held key without moving the plane, so the position is
    // still exactly 100 when the menu opens.
    Frame(0);
    Press(SDLK_m);
    Frame(0);
    ASSERT_FLOAT_EQ(PlayStateProbe::Player().m_X, 100.0f);

    Release(SDLK_RIGHT);
    Frame(500);
    Press(SDLK_SPACE);
    Frame(500);
    Press(SDLK_DOWN);
    Frame(500);
    Release(SDLK_SPACE);
    Frame(500);
    EXPECT_FLOAT_EQ(PlayStateProbe::Player().m_X, 100.0f);
    EXPECT_TRUE(PlayStateProbe::Bullets().m_BulletList.empty());

    Press(SDLK_ESCAPE);
    Frame(10);
    // Right was released only in the menu, so play still counts it as held, and the plane goes on
    // moving after the return.
    EXPECT_TRUE(PlayStateProbe::KeyHeld(3));
    EXPECT_FALSE(PlayStateProbe::KeyHeld(1));
    EXPECT_FALSE(PlayStateProbe::KeyHeld(4));
    // The frame that consumes Escape also updates play: its 10 ms move the plane 5 pixels, from
    // 100 to 105. The 2000 ms spent in the menu add nothing.
    EXPECT_FLOAT_EQ(PlayStateProbe::Player().m_X, 105.0f);
    EXPECT_FLOAT_EQ(PlayStateProbe::Player().m_Y, 100.0f);
    EXPECT_TRUE(PlayStateProbe::Bullets().m_BulletList.empty());
}

TEST_F(MenuTest, EachVisitReadsThePictureAfresh)
{
    const SDL_Color colours[] = {kMenuBlue, {180, 30, 90, 0}, {20, 160, 60, 0}};
    for (const SDL_Color& colour : colours) {
        WriteSolidBitmap("menu.bmp", kWindowWidth, kWindowHeight, colour);
        Press(SDLK_m);
        Frame();
        EXPECT_TRUE(SameColour(Pixel(320, 240), colour));
        Press(SDLK_ESCAPE);
        Frame();
    }
}

TEST_F(MenuTest, WithoutItsPictureTheMenuLeavesTheLastFrameOfPlayAndEscapeStillReturns)
{
    PlayStateProbe::Player().m_X = 200.0f;
    Frame(0);
    // The plane drawn at x = 200 covers 200 + 32 = 232, which proves that the frame saved next
    // shows it at its new place.
    ASSERT_TRUE(SameColour(Pixel(232, 32), kPlaneGreen));
    const std::vector<Uint8> lastPlayFrame = Screen();
    std::remove("menu.bmp");

    Press(SDLK_m);
    Frame();
    const Lines problems = err.Lines();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("skirmora: cannot use picture \"menu.bmp\" in " + dir.Path() + ": ", 0), 0u)
        << problems[0];
    for (int k = 0; k < 5; ++k) {
        Frame();
        EXPECT_TRUE(Screen() == lastPlayFrame) << "menu frame " << k;
    }

    const size_t before = out.Lines().size();
    Press(SDLK_ESCAPE);
    Frame();
    EXPECT_EQ(LinesAfter(before), (Lines{"CMenuState Cleanup", "CPlayState Resume"}));
    EXPECT_TRUE(game.Running());
    // Still the one line from opening the menu: the failure is reported once for the visit, not
    // again on each frame drawn without a picture.
    EXPECT_EQ(err.Lines().size(), 1u);
    EXPECT_EQ(game.ExitStatus(), 0);
}

}  // namespace
