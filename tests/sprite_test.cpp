#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagemanager.h"
#include "sprite.h"
#include "support.h"

namespace {

class SpriteTest : public ScreenTest {
protected:
    void TearDown() override
    {
        images.Cleanup();
        ScreenTest::TearDown();
    }

    // A strip of frameCount frames, each frameWidth wide and filled with FrameColour; any
    // columns left over at the right belong to no frame and get the colour one past the last.
    SDL_Surface* Strip(int width, int height, int frameCount)
    {
        const int frameWidth = width / frameCount;
        const std::string file = "strip" + std::to_string(width) + "x" + std::to_string(frameCount) + ".bmp";
        WriteBitmap(file, width, height, [frameWidth](int x, int) { return FrameColour(x / frameWidth); });
        images.LoadImage(file);
        SDL_Surface* image = images.GetImage(file);
        EXPECT_NE(image, nullptr);
        return image;
    }

    void Clear() { SDL_FillRect(screen, nullptr, 0); }

    ScopedWorkDir dir;
    CImageManager images;
};

TEST_F(SpriteTest, FramesAreEquallyWideAndTheLeftoverColumnsNeverShow)
{
    struct Case {
        int imageWidth;
        int frameWidth;
    };
    for (const Case c : {Case{96, 32}, Case{100, 33}}) {
        SCOPED_TRACE(c.imageWidth);
        CSprite sprite(Strip(c.imageWidth, 10, 3), 0, 0, 0, 3);
        EXPECT_EQ(sprite.m_FrameRect.w, c.frameWidth);
        EXPECT_EQ(sprite.m_DestRect.w, c.frameWidth);
        EXPECT_EQ(sprite.m_CollisionRect.w, c.frameWidth);
        EXPECT_EQ(sprite.m_FrameRect.h, 10);
        EXPECT_EQ(sprite.m_DestRect.h, 10);
        EXPECT_EQ(sprite.m_CollisionRect.h, 10);
        // A zero frame time advances on every update: frames 1, 2, then back to 0.
        for (const int frame : {1, 2, 0}) {
            sprite.Update(16);
            ASSERT_EQ(sprite.m_CurrentFrame, frame);
            EXPECT_EQ(sprite.m_FrameRect.x, frame * c.frameWidth);
            Clear();
            sprite.Draw(screen);
            EXPECT_TRUE(SameColour(PixelAt(screen, 0, 0), FrameColour(frame)));
            EXPECT_TRUE(SameColour(PixelAt(screen, c.frameWidth - 1, 9), FrameColour(frame)));
            EXPECT_TRUE(SameColour(PixelAt(screen, c.frameWidth, 0), kBlack));
        }
    }
}

TEST_F(SpriteTest, CountdownAdvancesAtMostOneFramePerUpdateAndDropsTheOvershoot)
{
    struct Case {
        int framerate;
        int deltaT;
        std::vector<int> frames;  // after each update
        int loops;                // after the last
    };
    const Case cases[] = {
        // 50 ms frames under 20 ms updates: after the first advance, every third update (60 ms).
        {50, 20, {1, 1, 1, 2, 2, 2, 0, 0, 0, 1}, 1},
        {15, 100, {1, 2, 0, 1, 2, 0}, 2},
        // The countdown starts at 0, so even a zero frame time shows frame 1 first.
        {50, 0, {1, 1, 1}, 0},
    };
    SDL_Surface* image = Strip(96, 4, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.framerate << " ms frames, " << c.deltaT << " ms updates");
        CSprite sprite(image, 0, 0, c.framerate, 3);
        std::vector<int> seen;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            sprite.Update(c.deltaT);
            seen.push_back(sprite.m_CurrentFrame);
        }
        EXPECT_EQ(seen, c.frames);
        EXPECT_EQ(sprite.m_NumOfLoops, c.loops);
    }
}

TEST_F(SpriteTest, PlayOnceStripShowsFramesOneToLastThenFreezesAndDrawsNothing)
{
    CSprite sprite(Strip(64, 4, 16), 5, 7, 15, 16);
    sprite.m_PlayOnce = true;
    for (int frame = 1; frame <= 15; ++frame) {
        sprite.Update(15);
        ASSERT_EQ(sprite.m_CurrentFrame, frame);
        Clear();
        sprite.Draw(screen);
        ASSERT_TRUE(SameColour(PixelAt(screen, 5, 7), FrameColour(frame))) << "frame " << frame;
    }

    sprite.Update(15);
    EXPECT_EQ(sprite.m_CurrentFrame, 0);
    EXPECT_EQ(sprite.m_NumOfLoops, 1);

    // Frozen: not even the position reaches the destination any more.
    sprite.m_X = 300;
    sprite.m_Y = 200;
    for (int i = 0; i < 5; ++i)
        sprite.Update(15);
    EXPECT_EQ(sprite.m_CurrentFrame, 0);
    EXPECT_EQ(sprite.m_NumOfLoops, 1);
    EXPECT_EQ(sprite.m_DestRect.x, 5);
    EXPECT_EQ(sprite.m_DestRect.y, 7);

    Clear();
    sprite.Draw(screen);
    for (int y = 7; y < 7 + 4; ++y)
        for (int x = 5; x < 5 + 4; ++x)
            ASSERT_TRUE(SameColour(PixelAt(screen, x, y), kBlack)) << x << ", " << y;
}

TEST_F(SpriteTest, ClippedDrawWritesTheVisiblePartBackUntilTheNextDraw)
{
    CSprite sprite(Strip(32, 32, 1), -10, 40, 0, 1);
    sprite.Update(16);
    sprite.Draw(screen);
    EXPECT_EQ(sprite.m_DestRect.x, 0);
    EXPECT_EQ(sprite.m_DestRect.w, 22);
    EXPECT_EQ(sprite.m_DestRect.h, 32);
    EXPECT_EQ(sprite.m_FrameRect.w, 32);

    // The next update puts the position back but keeps the clipped width.
    sprite.Update(16);
    EXPECT_EQ(sprite.m_DestRect.x, -10);
    EXPECT_EQ(sprite.m_DestRect.y, 40);
    EXPECT_EQ(sprite.m_DestRect.w, 22);

    sprite.m_X = 100;
    sprite.Update(16);
    sprite.Draw(screen);
    EXPECT_EQ(sprite.m_DestRect.w, 32);
    EXPECT_EQ(sprite.m_DestRect.h, 32);
}

TEST_F(SpriteTest, DrawWhollyOutsideTheWindowLeavesAnEmptyDestination)
{
    struct Place {
        float x, y;
    };
    SDL_Surface* image = Strip(32, 32, 1);
    for (const Place p : {Place{-40, 100}, Place{700, 100}, Place{100, -40}, Place{100, 500}}) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        CSprite sprite(image, p.x, p.y, 0, 1);
        sprite.Update(16);
        sprite.Draw(screen);
        EXPECT_EQ(sprite.m_DestRect.w, 0);
        EXPECT_EQ(sprite.m_DestRect.h, 0);
    }
}

TEST_F(SpriteTest, CollisionBoxesIncludeBothEdgesAndTruncateTowardZero)
{
    struct Case {
        float ax, ay, bx, by;
        bool collide;
    };
    const Case cases[] = {
        {0, 0, 32, 0, true},   // side by side: the box reaches one column past the frame
        {0, 0, 33, 0, false},
        {0, 0, 32, 32, true},  // corners touch
        {0, 0, 0, 33, false},
        {0, 0, 33, 33, false},
        // −0.7 counts as 0 and −32.5 as −32, not −1 and −33.
        {-0.7f, 0, -33, 0, false},
        {-0.7f, 0, -32.5f, 0, true},
        // Positions are whole 32-bit numbers, not wrapped into 16 bits.
        {0, 0, 65536, 0, false},
    };
    SDL_Surface* image = Strip(32, 32, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.ax << ", " << c.ay << ") and (" << c.bx << ", " << c.by << ")");
        // The positions are tested as written, before any update copies them.
        CSprite a(image, c.ax, c.ay, 0, 1);
        CSprite b(image, c.bx, c.by, 0, 1);
        EXPECT_EQ(a.CheckCollision(&b), c.collide);
        EXPECT_EQ(b.CheckCollision(&a), c.collide);
    }
}

TEST_F(SpriteTest, FractionalPositionIsTruncatedTowardZeroOnScreen)
{
    CSprite sprite(Strip(32, 32, 1), -0.7f, 12.9f, 0, 1);
    sprite.Update(16);
    EXPECT_EQ(sprite.m_DestRect.x, 0);
    EXPECT_EQ(sprite.m_DestRect.y, 12);
}

}  // namespace
