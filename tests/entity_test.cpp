/*
 * Drives the player, bullets, enemies and explosions through their own Update and Draw calls and
 * checks position, clipping, life and recycling to the pixel. The fixture writes small solid or
 * striped bitmaps, loads them through the image manager and builds new sprites over them. Tests
 * set velocities or call the move methods, pass a frame time in milliseconds and compare the
 * result with hand-worked numbers. Draw matters to the outcome as well as the picture, because
 * clipping alters the sprite's destination rectangle, whose height later decides when a bullet or
 * enemy dies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bullet.h"
#include "enemy.h"
#include "explosion.h"
#include "explosionmanager.h"
#include "factory.h"
#include "imagemanager.h"
#include "player.h"
#include "support.h"

namespace {

const SDL_Color kYellow = {255, 255, 0, 0};

class EntityTest : public ScreenTest {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp only returns from that function, so the check below
        // is what stops this one from carrying on after a failed base setup.
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;

        // The plane's strip as the game has it: three frames of 64 x 64.
        WriteSolidBitmap("playerplane.bmp", 192, 64, {0, 200, 0, 0});
        WriteSolidBitmap("bullets.bmp", 4, 8, kYellow);
        // Sixteen frames of 8 x 8, each in its own colour.
        WriteBitmap("explode_7.bmp", 128, 8, [](int x, int) { return FrameColour(x / 8); });
        for (const char* file : {"playerplane.bmp", "bullets.bmp", "explode_7.bmp"})
            images.LoadImage(file);
        ASSERT_TRUE(images.m_LoadErrors.empty());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the images go first, then what the base class set up.
        images.Cleanup();
        ScreenTest::TearDown();
    }

    // The last two arguments are milliseconds per frame and number of frames. Each call makes a
    // new sprite, so no two entities share one.
    CSprite* PlaneSprite() { return new CSprite(images.GetImage("playerplane.bmp"), 0, 0, 50, 3); }
    CSprite* BulletSprite() { return new CSprite(images.GetImage("bullets.bmp"), 0, 0, 0, 1); }
    CSprite* ExplosionSprite() { return new CSprite(images.GetImage("explode_7.bmp"), 0, 0, 15, 16); }
    void Clear() { SDL_FillRect(screen, nullptr, 0); }

    ScopedWorkDir dir;
    CImageManager images;
};

// An axis moves only if its new coordinate lies strictly between 0 and the far limit, here 640 -
// 64 = 576 or 480 - 64 = 416; otherwise it keeps the old one. So 8 - 8 = 0 is refused and 567.5 +
// 8 = 575.5 is taken. The axes are judged apart: left and down from the corner still goes down.
TEST_F(EntityTest, PlayerTakesEachAxisStepWholeOrNotAtAll)
{
    using Move = void (CPlayer::*)();
    struct Case {
        const char* what;
        float x, y;
        std::vector<Move> moves;
        float expectedX, expectedY;
    };
    // 500 px/s for 16 ms is a step of 8 px; a 64 x 64 frame must stay below 576 and 416.
    const Case cases[] = {
        {"corner, left", 0, 0, {&CPlayer::MoveLeft}, 0, 0},
        {"corner, up", 0, 0, {&CPlayer::MoveUp}, 0, 0},
        {"corner, right", 0, 0, {&CPlayer::MoveRight}, 8, 0},
        {"corner, down", 0, 0, {&CPlayer::MoveDown}, 0, 8},
        {"corner, left and down", 0, 0, {&CPlayer::MoveLeft, &CPlayer::MoveDown}, 0, 8},
        {"corner, no move", 0, 0, {}, 0, 0},
        {"one step out, back to 0", 8, 8, {&CPlayer::MoveLeft, &CPlayer::MoveUp}, 8, 8},
        {"far edges, one step short", 560, 400, {&CPlayer::MoveRight, &CPlayer::MoveDown}, 568, 408},
        {"far edges, just below", 567.5f, 407.5f, {&CPlayer::MoveRight, &CPlayer::MoveDown}, 575.5f, 415.5f},
        {"far edges, reaching them", 568, 408, {&CPlayer::MoveRight, &CPlayer::MoveDown}, 568, 408},
        {"far edges, stopping short", 570, 410, {&CPlayer::MoveRight, &CPlayer::MoveDown}, 570, 410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPlayer player;
        player.Init(PlaneSprite());
        player.m_X = c.x;
        player.m_Y = c.y;
        // Both axes start at rest, so only the moves listed in the case act on the plane.
        player.StopX();
        player.StopY();
        for (const Move move : c.moves)
            (player.*move)();
        player.Update(16);
        EXPECT_FLOAT_EQ(player.m_X, c.expectedX);
        EXPECT_FLOAT_EQ(player.m_Y, c.expectedY);
        // The sprite's rectangle holds whole pixels, cut off rather than rounded: 575.5 becomes
        // 575.
        EXPECT_EQ(player.m_Sprite->m_DestRect.x, static_cast<int>(c.expectedX));
        EXPECT_EQ(player.m_Sprite->m_DestRect.y, static_cast<int>(c.expectedY));
    }
}

TEST_F(EntityTest, PlayerHeldAgainstTheFarCornerStaysWhollyInside)
{
    CPlayer player;
    player.Init(PlaneSprite());
    player.MoveRight();
    player.MoveDown();
    // A hundred steps of 8 px are 800 px, more than the window's width, so the plane is held at
    // the edge for many frames. It rests at 568 and 408, one step short of the limits.
    for (int i = 0; i < 100; ++i) {
        player.Update(16);
        player.Draw(screen);
    }
    EXPECT_FLOAT_EQ(player.m_X, 568);
    EXPECT_FLOAT_EQ(player.m_Y, 408);
    // SDL writes the clipped size back into the destination rectangle when it blits, so a full 64
    // shows that no part was cut off.
    EXPECT_EQ(player.m_Sprite->m_DestRect.w, 64);
    EXPECT_EQ(player.m_Sprite->m_DestRect.h, 64);
}

TEST_F(EntityTest, PlayerStandsStillInAZeroFrameWhileItsSpriteRuns)
{
    CPlayer player;
    player.Init(PlaneSprite());
    player.m_X = 100;
    player.m_Y = 200;
    player.MoveRight();
    player.MoveUp();
    // With no time elapsed the distance is zero, yet the sprite's first update still moves it on
    // to frame 1.
    player.Update(0);
    EXPECT_FLOAT_EQ(player.m_X, 100);
    EXPECT_FLOAT_EQ(player.m_Y, 200);
    EXPECT_EQ(player.m_Sprite->m_CurrentFrame, 1);
}

TEST_F(EntityTest, BulletLeavingThroughTheTopDiesBelowTheHeightItLastShowed)
{
    CBullet bullet;
    bullet.Init(BulletSprite());
    bullet.m_X = 100;
    bullet.m_Y = 20;
    struct Step {
        float y;
        int rowsShown;
    };
    // 400 px/s for 16 ms is 6.4 px per update.
    for (const Step step : {Step{13.6f, 8}, Step{7.2f, 8}, Step{0.8f, 8}, Step{-5.6f, 3}}) {
        SCOPED_TRACE(step.y);
        bullet.Update(16);
        // 6.4 has no exact float form, so the error grows with each update and the comparison
        // needs a tolerance.
        EXPECT_NEAR(bullet.m_Y, step.y, 1e-4);
        ASSERT_TRUE(bullet.m_Alive);
        // Without this the previous bullet would remain: the first draw covers rows 13 to 20, and
        // the second, covering 7 to 14, expects black at row 15.
        Clear();
        bullet.Draw(screen);
        const SDL_Rect& shown = bullet.m_Sprite->m_DestRect;
        // At -5.6 the row is cut to -5, so five rows fall above the window; clipping moves the
        // rectangle to 0 and leaves 8 - 5 = 3 rows.
        EXPECT_EQ(shown.y, std::max(0, static_cast<int>(step.y)));
        EXPECT_EQ(shown.h, step.rowsShown);
        EXPECT_TRUE(SameColour(PixelAt(screen, 100, shown.y), kYellow));
        EXPECT_TRUE(SameColour(PixelAt(screen, 100, shown.y + step.rowsShown - 1), kYellow));
        EXPECT_TRUE(SameColour(PixelAt(screen, 100, shown.y + step.rowsShown), kBlack));
    }
    bullet.Update(16);
    EXPECT_NEAR(bullet.m_Y, -12.0f, 1e-4);
    EXPECT_FALSE(bullet.m_Alive);
}

// Bullets and enemies fly alike: free, dying only past the top or bottom.
template <class TEntity>
void CheckFreeFlight(SDL_Surface* screen, SDL_Surface* image)
{
    // The limits are strict: an entity dies below minus its height or beyond 480 plus its height.
    // After a clipped draw the height is smaller: at -5 three rows show, so -6 is past -3 and
    // fatal, though a full 8 rows would allow it. At 476 four rows show, so 485 is past 484.
    struct Case {
        const char* what;
        float y;
        bool drawnFirst;
        float step;  // px per one-second update
        bool alive;
    };
    // The 8-px-high sprite counts with the rows its last draw showed, all 8 before any draw.
    const Case vertical[] = {
        {"showed 3 rows, then 1 px higher", -5, true, -1, false},
        {"full height, exactly at -8", -7, false, -1, true},
        {"full height, past -8", -7, false, -2, false},
        {"showed 4 rows at the bottom, then past 484", 476, true, 9, false},
        {"full height, exactly at 488", 487, false, 1, true},
        {"full height, past 488", 487, false, 2, false},
    };
    for (const Case& c : vertical) {
        SCOPED_TRACE(c.what);
        TEntity entity;
        entity.m_Sprite = new CSprite(image, 100, c.y, 0, 1);
        entity.m_Alive = true;
        entity.m_X = 100;
        entity.m_Y = c.y;
        entity.m_XVel = 0;
        entity.m_YVel = c.step;
        if (c.drawnFirst) {
            // Places the sprite's rectangle without moving the entity, so that the draw clips it
            // at the starting height.
            entity.m_Sprite->Update(0);
            entity.Draw(screen);
        }
        // One second makes the velocity in px per second equal to the step in px.
        entity.Update(1000);
        EXPECT_FLOAT_EQ(entity.m_Y, c.y + c.step);
        EXPECT_EQ(entity.m_Alive, c.alive);
        // The sprite follows even on the update that ended the entity.
        EXPECT_FLOAT_EQ(entity.m_Sprite->m_Y, entity.m_Y);
    }

    // 100 updates of 6.4 px carry it 640 px, to about -340 or 940, outside the window on either
    // side, while y stays at 200.
    for (const float xVel : {-400.0f, 400.0f}) {
        SCOPED_TRACE(testing::Message() << "sideways at " << xVel);
        TEntity entity;
        entity.m_Sprite = new CSprite(image, 300, 200, 0, 1);
        entity.m_Alive = true;
        entity.m_X = 300;
        entity.m_Y = 200;
        entity.m_XVel = xVel;
        entity.m_YVel = 0;
        for (int i = 0; i < 100; ++i) {
            entity.Update(16);
            entity.Draw(screen);
        }
        EXPECT_GT(std::abs(entity.m_X - 300), 600);
        EXPECT_TRUE(entity.m_Alive);
    }

    TEntity spriteless;
    // With no sprite there is no height to measure against, so it survives 1000 updates and ends
    // near 20 - 6400 = -6380. Draw must cope with the null sprite too.
    spriteless.m_Sprite = nullptr;
    spriteless.m_Alive = true;
    spriteless.m_X = 100;
    spriteless.m_Y = 20;
    spriteless.m_XVel = 0;
    spriteless.m_YVel = -400;
    for (int i = 0; i < 1000; ++i) {
        spriteless.Update(16);
        spriteless.Draw(screen);
    }
    EXPECT_LT(spriteless.m_Y, -6000);
    EXPECT_TRUE(spriteless.m_Alive) << "without a sprite it flies for ever";
}

TEST_F(EntityTest, BulletsAndEnemiesFlyFreelyAndDieOnlyPastTopOrBottom)
{
    {
        SCOPED_TRACE("bullet");
        CheckFreeFlight<CBullet>(screen, images.GetImage("bullets.bmp"));
    }
    {
        SCOPED_TRACE("enemy");
        // The enemy borrows the bullet's picture because the table's numbers depend on a sprite 8
        // px high.
        CheckFreeFlight<CEnemy>(screen, images.GetImage("bullets.bmp"));
    }
}

TEST_F(EntityTest, ExplosionStartsOnTheEnemyAtHalfItsVelocity)
{
    struct Case {
        float xVel, yVel;
    };
    for (const Case c : {Case{0, 120}, Case{-40, -30}}) {
        SCOPED_TRACE(testing::Message() << c.xVel << ", " << c.yVel);
        CEnemy enemy;
        enemy.m_X = 100;
        enemy.m_Y = 50;
        enemy.m_XVel = c.xVel;
        enemy.m_YVel = c.yVel;
        CSprite* sprite = ExplosionSprite();
        CExplosion explosion;
        explosion.Init(&enemy, sprite);
        explosion.m_Alive = true;
        EXPECT_FLOAT_EQ(explosion.m_X, 100);
        EXPECT_FLOAT_EQ(explosion.m_Y, 50);
        EXPECT_FLOAT_EQ(explosion.m_XVel, c.xVel / 2);
        EXPECT_FLOAT_EQ(explosion.m_YVel, c.yVel / 2);
        EXPECT_EQ(explosion.m_Sprite, sprite);
        EXPECT_TRUE(sprite->m_PlayOnce);

        // Half the velocity for a tenth of a second is a twentieth of it: 120 gives 6 px, so y
        // goes from 50 to 56.
        explosion.Update(100);
        EXPECT_FLOAT_EQ(explosion.m_X, 100 + c.xVel / 20);
        EXPECT_FLOAT_EQ(explosion.m_Y, 50 + c.yVel / 20);
    }
}

// A step is kept only if it lands inside the range, so a refused one is tried again from the same
// place. From -20, a step of 1 gives -19 every time and never gets in, while a step of 25 reaches
// 5 at once and then runs on to 355.
TEST_F(EntityTest, ExplosionKeepsACoordinateOutsideItsRangeUntilOneStepLandsInside)
{
    struct Case {
        const char* what;
        float x, y, xStep, yStep;  // steps in px per one-second update
        float expectedX, expectedY;
    };
    // The 8 x 8 frame may lie strictly between 0 and 632 across and 0 and 472 down.
    const Case cases[] = {
        {"above the top, drifting down slowly", 100, -20, 0, 1, 100, -20},
        {"above the top, one step lands inside", 100, -20, 0, 25, 100, -20 + 15 * 25},
        {"past the right, drifting left slowly", 700, 100, -1, 0, 700, 100},
        {"inside, drifting up", 100, 100, 0, -1, 100, 85},
    };
    CEnemy enemy;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enemy.m_X = c.x;
        enemy.m_Y = c.y;
        // Doubled because Init halves the enemy's velocity.
        enemy.m_XVel = 2 * c.xStep;
        enemy.m_YVel = 2 * c.yStep;
        CExplosion explosion;
        explosion.Init(&enemy, ExplosionSprite());
        explosion.m_Alive = true;
        // Fifteen updates are as many as the sixteen-frame strip lasts when played once from frame
        // 0.
        for (int i = 0; i < 15; ++i)
            explosion.Update(1000);
        ASSERT_TRUE(explosion.m_Alive);
        EXPECT_FLOAT_EQ(explosion.m_X, c.expectedX);
        EXPECT_FLOAT_EQ(explosion.m_Y, c.expectedY);
    }
}

// The strip moves one frame per update, even when 100 ms would cover several 15 ms frames. Update
// comes before Draw, so frame 0 is never seen.
TEST_F(EntityTest, ExplosionIsDrawnInExactlyFifteenFramesThenRetired)
{
    for (const int frameMs : {15, 16, 100}) {
        SCOPED_TRACE(testing::Message() << frameMs << " ms frames");
        CFactory factory;
        CExplosionManager explosions;
        explosions.Init(&factory);
        CEnemy enemy;
        enemy.m_X = 200;
        enemy.m_Y = 100;
        enemy.m_XVel = 0;
        enemy.m_YVel = 0;
        // Made on the heap because it passes from the manager to the factory's pool when it ends.
        auto* explosion = new CExplosion;
        explosion->Init(&enemy, ExplosionSprite());
        explosion->m_Alive = true;
        explosions.Add(explosion);

        std::vector<int> shown;
        // Runs past the fifteen visible frames, so that a late draw would add an extra entry to
        // the list.
        for (int frame = 0; frame < 20; ++frame) {
            explosions.Update(frameMs);
            // Otherwise the last frame's colour would stay on the screen and be counted again
            // after the explosion is gone.
            Clear();
            explosions.Draw(screen);
            const SDL_Color seen = PixelAt(screen, 203, 103);
            for (int i = 0; i < 16; ++i)
                if (SameColour(seen, FrameColour(i)))
                    shown.push_back(i);
        }
        EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        EXPECT_EQ(explosions.NumOfEntities(), 0);
        ASSERT_EQ(factory.m_RecycledEntityDictionary.count("Explosion"), 1u);
        // Create must hand back the very object that was pooled, which the test then deletes
        // itself.
        EXPECT_EQ(factory.Create("Explosion"), explosion);
        delete explosion;
    }
}

}  // namespace
