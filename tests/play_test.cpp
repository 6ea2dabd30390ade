#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bullet.h"
#include "enemy.h"
#include "explosion.h"
#include "gamefixture.h"
#include "playstate.h"
#include "sprite.h"

namespace {

using Lines = std::vector<std::string>;

// Colours and sizes of the test pictures that WriteGamePictures makes.
const SDL_Color kPlaneGreen = {0, 200, 0, 0};
const SDL_Color kBulletYellow = {255, 255, 0, 0};
const SDL_Color kEnemyRed = {200, 0, 0, 0};
const SDL_Color kBlastOrange = {255, 128, 0, 0};
const SDL_Color kMenuBlue = {50, 100, 200, 0};
const float kBulletHeight = 14.0f;
const float kNoseOffset = 32.0f - 4.0f;  // half the plane's frame less half the bullet

// Low enough that a shot stays in the window for over a second.
const float kLowY = 410.0f;

struct Body {
    float x, y, xVel, yVel;
};

class PlayTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(CPlayState::Instance()));
    }

    static CPlayer& Plane() { return PlayStateProbe::Player(); }
    static std::list<CBullet*>& Bullets() { return PlayStateProbe::Bullets().m_BulletList; }
    static std::list<CEnemy*>& Enemies() { return PlayStateProbe::Enemies().m_EnemyList; }
    static std::list<CExplosion*>& Explosions() { return PlayStateProbe::Explosions().m_ExplosionList; }

    static void PlaceAt(float x, float y)
    {
        Plane().m_X = x;
        Plane().m_Y = y;
    }

    // Presses or releases keys one event per frame, letting no time pass.
    void Hold(const std::vector<SDLKey>& keys)
    {
        for (SDLKey key : keys) {
            Press(key);
            Frame(0);
        }
    }
    void LetGo(const std::vector<SDLKey>& keys)
    {
        for (SDLKey key : keys) {
            Release(key);
            Frame(0);
        }
    }

    // Runs a frame and tells whether it fired: the newest bullet has left the nose of the
    // resting plane and moved exactly once.
    bool Fired(Uint32 ms)
    {
        Frame(ms);
        if (Bullets().empty())
            return false;
        const float expectedY = Plane().m_Y - kBulletHeight - CBullet::kSpeed * static_cast<float>(ms) / 1000.0f;
        return std::fabs(Bullets().back()->m_Y - expectedY) < 0.01f;
    }

    static CBullet* PlaceBullet(float x, float y)
    {
        CBullet* bullet = static_cast<CBullet*>(PlayStateProbe::Factory().Create("Bullet"));
        bullet->Init(new CSprite(PlayStateProbe::Images().GetImage("bullets.bmp"), 0.0f, 0.0f, 0, 1));
        bullet->m_X = x;
        bullet->m_Y = y;
        PlayStateProbe::Bullets().Add(bullet);
        return bullet;
    }

    static CEnemy* PlaceEnemy(const Body& body, const char* picture = "enemyplane1.bmp")
    {
        CEnemy* enemy = static_cast<CEnemy*>(PlayStateProbe::Factory().Create("Enemy"));
        enemy->m_Sprite = new CSprite(PlayStateProbe::Images().GetImage(picture), 0.0f, 0.0f, 0, 1);
        enemy->m_X = body.x;
        enemy->m_Y = body.y;
        enemy->m_XVel = body.xVel;
        enemy->m_YVel = body.yVel;
        enemy->m_Alive = true;
        PlayStateProbe::Enemies().Add(enemy);
        return enemy;
    }

    // Everything on the field dies and is retired by the next update.
    void ClearField()
    {
        for (CBullet* bullet : Bullets())
            bullet->m_Alive = false;
        for (CEnemy* enemy : Enemies())
            enemy->m_Alive = false;
        for (CExplosion* blast : Explosions())
            blast->m_Alive = false;
        Frame(0);
    }
};

TEST_F(PlayTest, TheFirstFrameIsBlackButForThePlaneAtTheTopLeftWithItsMagentaUnseen)
{
    SDL_FillRect(game.screen, nullptr, SDL_MapRGB(game.screen->format, 255, 255, 255));
    Frame();
    int wrong = 0;
    for (int y = 0; y < kWindowHeight; ++y) {
        for (int x = 0; x < kWindowWidth; ++x) {
            // The frame's border columns and top row are magenta.
            const bool body = x >= 1 && x <= 62 && y >= 1 && y <= 63;
            const SDL_Color seen = Pixel(x, y);
            if (!SameColour(seen, body ? kPlaneGreen : kBlack) && wrong++ < 5)
                ADD_FAILURE() << "(" << x << "," << y << ") is " << int(seen.r) << "," << int(seen.g) << ","
                              << int(seen.b);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The velocity is spoilt before the timed frame: it must come afresh from the held keys,
// whether or not an event is pending.
TEST_F(PlayTest, ArrowsSteerAtFiveHundredPixelsASecondOnEachAxis)
{
    struct Case {
        const char* name;
        std::vector<SDLKey> keys;
        float dx, dy;
    };
    const Case cases[] = {
        {"none", {}, 0, 0},
        {"up", {SDLK_UP}, 0, -50},
        {"down", {SDLK_DOWN}, 0, 50},
        {"left", {SDLK_LEFT}, -50, 0},
        {"right", {SDLK_RIGHT}, 50, 0},
        {"up and down", {SDLK_UP, SDLK_DOWN}, 0, 0},
        {"left and right", {SDLK_LEFT, SDLK_RIGHT}, 0, 0},
        {"up and right", {SDLK_UP, SDLK_RIGHT}, 50, -50},
        {"down and left", {SDLK_DOWN, SDLK_LEFT}, -50, 50},
        {"up, down and right", {SDLK_UP, SDLK_DOWN, SDLK_RIGHT}, 50, 0},
        {"all four", {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT}, 0, 0},
    };
    for (const Case& c : cases) {
        for (bool pending : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pending ? ", with an event pending" : ""));
            PlaceAt(300, 200);
            Hold(c.keys);
            Plane().m_XVel = Plane().m_YVel = 777.0f;
            if (pending)
                Press(SDLK_a);
            Frame(100);
            EXPECT_FLOAT_EQ(Plane().m_X, 300 + c.dx);
            EXPECT_FLOAT_EQ(Plane().m_Y, 200 + c.dy);
            LetGo(c.keys);
        }
    }
}

TEST_F(PlayTest, OneEventPerFrameWhileOtherKeysAndEventsAreIgnored)
{
    PlaceAt(100, 100);
    Press(SDLK_RIGHT);
    Press(SDLK_a);
    Release(SDLK_ESCAPE);
    Release(SDLK_m);
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&motion);
    Press(SDLK_LEFT);
    const size_t before = out.Lines().size();
    for (float x : {105.0f, 110.0f, 115.0f, 120.0f, 125.0f, 125.0f, 125.0f}) {
        Frame(10);
        EXPECT_FLOAT_EQ(Plane().m_X, x);
    }
    EXPECT_TRUE(game.Running());
    EXPECT_TRUE(LinesAfter(before).empty());
}

TEST_F(PlayTest, EscapeOrCloseEndsTheRunOnceTheFrameHasMovedAndDrawn)
{
    Finish();
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "window closed" : "escape");
        const size_t before = out.Lines().size();
        Start(CPlayState::Instance());
        PlaceAt(100, 100);
        Hold({SDLK_RIGHT});
        close ? PushQuit() : Press(SDLK_ESCAPE);
        Frame(10);
        EXPECT_FALSE(game.Running());
        EXPECT_FLOAT_EQ(Plane().m_X, 105.0f);
        EXPECT_TRUE(SameColour(Pixel(105 + 32, 132), kPlaneGreen));
        Finish();
        EXPECT_EQ(game.ExitStatus(), 0);
        EXPECT_EQ(LinesAfter(before), (Lines{"CGameEngine Init", "CPlayState Init", "CPlayState Cleanup",
                                             "CGameEngine Cleanup"}));
    }
}

// With 7 ms frames each wait is 143 frames (1001 ms): a countdown that kept the overshoot
// would shorten one wait to 142 frames before the eighth shot. Each case is a new visit to
// play, which must not remember the last one's countdown.
TEST_F(PlayTest, HeldSpaceFiresOnItsFirstFrameThenOnceASecond)
{
    struct Case {
        Uint32 frameMs;
        int frames;
        std::vector<int> shots;
    };
    const Case cases[] = {
        {10, 250, {1, 101, 201}},
        {7, 1010, {1, 144, 287, 430, 573, 716, 859, 1002}},
        {1000, 3, {1, 2, 3}},
    };
    Finish();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameMs);
        Start(CPlayState::Instance());
        PlaceAt(0, kLowY);
        Press(SDLK_SPACE);
        std::vector<int> shots;
        for (int frame = 1; frame <= c.frames; ++frame)
            if (Fired(c.frameMs))
                shots.push_back(frame);
        EXPECT_EQ(shots, c.shots);
        Finish();
    }
}

// After a shot, frames adding up to 999 ms fire nothing; the frame that brings them to a
// whole second fires, however the time is split.
TEST_F(PlayTest, TheNextShotWaitsForFramesAddingUpToAWholeSecond)
{
    const std::vector<std::vector<Uint32>> cases = {
        {999, 1}, {1000}, {333, 333, 333, 1}, {333, 333, 334}, {1, 998, 1}, {500, 500}, {0, 999, 0, 1},
    };
    Finish();
    for (const std::vector<Uint32>& frames : cases) {
        SCOPED_TRACE(::testing::PrintToString(frames));
        Start(CPlayState::Instance());
        PlaceAt(0, kLowY);
        Press(SDLK_SPACE);
        // Not a frame of no time: a shot that has not moved would look like the next one.
        ASSERT_TRUE(Fired(1));
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(Fired(frames[i]), i + 1 == frames.size()) << "frame " << i + 1 << " after the shot";
        Finish();
    }
}

TEST_F(PlayTest, ATapWhileTheCountdownRunsFiresNothingAndNothingIsQueued)
{
    PlaceAt(0, kLowY);
    for (int k = 0; k < 50; ++k)
        ASSERT_FALSE(Fired(10));
    Press(SDLK_SPACE);
    EXPECT_TRUE(Fired(10));
    Release(SDLK_SPACE);
    EXPECT_FALSE(Fired(10));
    Press(SDLK_SPACE);
    EXPECT_FALSE(Fired(10));
    Release(SDLK_SPACE);
    for (int k = 0; k < 200; ++k)
        ASSERT_FALSE(Fired(10)) << k;
    Press(SDLK_SPACE);
    EXPECT_TRUE(Fired(10));
}

TEST_F(PlayTest, AShotFromTheStartingCornerLiesWhollyAboveTheWindowAndGoesOnceItMoves)
{
    Hold({SDLK_SPACE});
    ASSERT_EQ(Bullets().size(), 1u);
    EXPECT_FLOAT_EQ(Bullets().back()->m_X, kNoseOffset);
    EXPECT_LE(Bullets().back()->m_Y + kBulletHeight, 0.0f);
    for (int x = 0; x < kWindowWidth; ++x)
        ASSERT_FALSE(SameColour(Pixel(x, 0), kBulletYellow)) << x;

    LetGo({SDLK_SPACE});
    Frame(1);
    EXPECT_TRUE(Bullets().empty());
    EXPECT_EQ(PlayStateProbe::Factory().m_RecycledEntityDictionary.count("Bullet"), 1u);
}

TEST_F(PlayTest, AShotLeavesFromTheNoseOfAPlaneThatHasFlown)
{
    Hold({SDLK_RIGHT, SDLK_DOWN});
    Frame(301);
    LetGo({SDLK_RIGHT, SDLK_DOWN});
    ASSERT_FLOAT_EQ(Plane().m_X, 150.5f);
    ASSERT_FLOAT_EQ(Plane().m_Y, 150.5f);

    Hold({SDLK_SPACE});
    ASSERT_EQ(Bullets().size(), 1u);
    EXPECT_FLOAT_EQ(Bullets().back()->m_X, 150.5f + kNoseOffset);
    EXPECT_FLOAT_EQ(Bullets().back()->m_Y, 150.5f - kBulletHeight);
    // Drawn from x 178 to 185 and y 136 to 149, its bottom edge on the plane's top row.
    EXPECT_TRUE(SameColour(Pixel(178, 136), kBulletYellow));
    EXPECT_TRUE(SameColour(Pixel(185, 149), kBulletYellow));
    EXPECT_TRUE(SameColour(Pixel(177, 140), kBlack));
    EXPECT_TRUE(SameColour(Pixel(186, 140), kBlack));
    EXPECT_TRUE(SameColour(Pixel(182, 151), kPlaneGreen));
}

// Flying up at 500 pixels a second the plane catches up with its own 400 pixels a second
// shot: the bullet shows over the plane, not hidden under it.
TEST_F(PlayTest, APlaneOvertakingItsShotIsDrawnUnderIt)
{
    PlaceAt(300, 300);
    Hold({SDLK_UP, SDLK_SPACE});
    ASSERT_EQ(Bullets().size(), 1u);
    LetGo({SDLK_SPACE});
    Frame(200);
    ASSERT_FLOAT_EQ(Plane().m_Y, 200.0f);
    ASSERT_EQ(Bullets().size(), 1u);
    ASSERT_FLOAT_EQ(Bullets().back()->m_Y, 300 - kBulletHeight - 80.0f);
    // The bullet spans x 328 to 335 and y 206 to 219, all of it inside the plane's body.
    for (int y = 206; y <= 219; ++y)
        for (int x = 328; x <= 335; ++x)
            ASSERT_TRUE(SameColour(Pixel(x, y), kBulletYellow)) << "(" << x << "," << y << ")";
    EXPECT_TRUE(SameColour(Pixel(327, 212), kPlaneGreen));
    EXPECT_TRUE(SameColour(Pixel(336, 212), kPlaneGreen));
    EXPECT_TRUE(SameColour(Pixel(331, 220), kPlaneGreen));
}

TEST_F(PlayTest, RetiredBulletsComeBackOldestFirstReadyForTheirNextShot)
{
    PlaceAt(0, kLowY);
    Hold({SDLK_SPACE});
    Frame(1000);
    ASSERT_EQ(Bullets().size(), 2u);
    CBullet* const older = Bullets().front();
    CBullet* const newer = Bullets().back();
    LetGo({SDLK_SPACE});
    Frame(100);
    ASSERT_TRUE(Bullets().empty());

    Press(SDLK_SPACE);
    Frame(900);
    ASSERT_EQ(Bullets().size(), 1u);
    EXPECT_EQ(Bullets().back(), older);
    EXPECT_TRUE(older->m_Alive);
    EXPECT_NE(older->m_Sprite, nullptr);
    EXPECT_FLOAT_EQ(older->m_X, kNoseOffset);
    EXPECT_FLOAT_EQ(older->m_Y, kLowY - kBulletHeight - 360.0f);
    EXPECT_FLOAT_EQ(older->m_XVel, 0.0f);
    EXPECT_FLOAT_EQ(older->m_YVel, -CBullet::kSpeed);
    Frame(1000);
    EXPECT_EQ(Bullets().back(), newer);
}

TEST_F(PlayTest, MPushesTheMenuWithinTheCallThatStillSteersAndFires)
{
    PlaceAt(100, 300);
    Hold({SDLK_SPACE});
    Frame(990);
    Hold({SDLK_RIGHT});
    ASSERT_TRUE(Bullets().empty());
    Plane().m_XVel = 0.0f;

    Press(SDLK_m);
    const size_t before = out.Lines().size();
    game.StartFrame(game.time + 10);
    game.HandleEvents();
    EXPECT_EQ(LinesAfter(before), (Lines{"CPlayState Pause", "CMenuState Init"}));
    EXPECT_FLOAT_EQ(Plane().m_XVel, CPlayer::kSpeed);
    ASSERT_EQ(Bullets().size(), 1u);
    EXPECT_FLOAT_EQ(Bullets().back()->m_Y, 300 - kBulletHeight);

    // The rest of the frame is the menu's: play neither moves nor draws.
    game.Update();
    game.Draw();
    EXPECT_FLOAT_EQ(Plane().m_X, 100.0f);
    EXPECT_FLOAT_EQ(Bullets().back()->m_Y, 300 - kBulletHeight);
    EXPECT_TRUE(SameColour(Pixel(320, 240), kMenuBlue));
    EXPECT_TRUE(PlayStateProbe::KeyHeld(3));
    EXPECT_TRUE(PlayStateProbe::KeyHeld(4));

    Press(SDLK_ESCAPE);
    Frame(10);
    EXPECT_TRUE(PlayStateProbe::KeyHeld(3));
    EXPECT_TRUE(PlayStateProbe::KeyHeld(4));
    EXPECT_FLOAT_EQ(Plane().m_X, 105.0f);
}

// Frames of no time keep every body where it was placed; bullets loop outside enemies.
TEST_F(PlayTest, EachBulletAndEnemyPairThatTouchesMakesAnExplosionAtTheEnemy)
{
    struct Case {
        const char* name;
        std::vector<Body> bullets, enemies, explosions;
        std::vector<bool> bulletsHit, enemiesHit;
    };
    const Case cases[] = {
        {"one bullet over two enemies",
         {{130, 100, 0, 0}},
         {{90, 90, 40, 20}, {120, 60, -60, 10}},
         {{90, 90, 20, 10}, {120, 60, -30, 5}},
         {true},
         {true, true}},
        {"two bullets over one enemy",
         {{100, 100, 0, 0}, {140, 130, 0, 0}},
         {{90, 90, 40, -20}},
         {{90, 90, 20, -10}, {90, 90, 20, -10}},
         {true, true},
         {true}},
        {"crossed pairs, in bullet order",
         {{100, 100, 0, 0}, {400, 300, 0, 0}},
         {{390, 290, 10, 0}, {90, 90, 0, 10}},
         {{90, 90, 0, 5}, {390, 290, 5, 0}},
         {true, true},
         {true, true}},
        {"a bullet just past an enemy, and an enemy over the plane",
         {{155, 100, 0, 0}},
         {{90, 90, 0, 0}, {10, 10, 0, 0}},
         {},
         {false},
         {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CBullet*> bullets;
        std::vector<CEnemy*> enemies;
        for (const Body& b : c.bullets)
            bullets.push_back(PlaceBullet(b.x, b.y));
        for (const Body& e : c.enemies)
            enemies.push_back(PlaceEnemy(e));
        Frame(0);

        ASSERT_EQ(Explosions().size(), c.explosions.size());
        auto blast = Explosions().begin();
        for (const Body& expected : c.explosions) {
            CExplosion* seen = *blast++;
            EXPECT_TRUE(seen->m_Alive);
            EXPECT_FLOAT_EQ(seen->m_X, expected.x);
            EXPECT_FLOAT_EQ(seen->m_Y, expected.y);
            EXPECT_FLOAT_EQ(seen->m_XVel, expected.xVel);
            EXPECT_FLOAT_EQ(seen->m_YVel, expected.yVel);
        }
        // The dead stay listed until the next update.
        ASSERT_EQ(Bullets().size(), bullets.size());
        ASSERT_EQ(Enemies().size(), enemies.size());
        for (size_t i = 0; i < bullets.size(); ++i)
            EXPECT_EQ(bullets[i]->m_Alive, !c.bulletsHit[i]) << "bullet " << i;
        for (size_t i = 0; i < enemies.size(); ++i)
            EXPECT_EQ(enemies[i]->m_Alive, !c.enemiesHit[i]) << "enemy " << i;

        Frame(0);
        size_t bulletsLeft = 0, enemiesLeft = 0;
        for (bool hit : c.bulletsHit)
            bulletsLeft += hit ? 0 : 1;
        for (bool hit : c.enemiesHit)
            enemiesLeft += hit ? 0 : 1;
        EXPECT_EQ(Bullets().size(), bulletsLeft);
        EXPECT_EQ(Enemies().size(), enemiesLeft);
        ClearField();
    }
}

// A large enemy and a bullet reaching past it show beside the explosion, which covers only
// the enemy's top-left corner.
TEST_F(PlayTest, HitBulletsAndEnemiesAreDrawnOnceMoreAndAreGoneTheNextFrame)
{
    WriteSolidBitmap("bigenemy.bmp", 100, 100, kEnemyRed);
    PlayStateProbe::Images().LoadImage("bigenemy.bmp");
    PlaceEnemy({200, 200, 0, 0}, "bigenemy.bmp");
    PlaceBullet(296, 250);

    Frame(0);
    ASSERT_EQ(Explosions().size(), 1u);
    EXPECT_TRUE(SameColour(Pixel(230, 230), kBlastOrange));
    EXPECT_TRUE(SameColour(Pixel(290, 290), kEnemyRed));
    EXPECT_TRUE(SameColour(Pixel(302, 255), kBulletYellow));

    Frame(10);
    EXPECT_TRUE(SameColour(Pixel(230, 230), kBlastOrange));
    EXPECT_TRUE(SameColour(Pixel(290, 290), kBlack));
    EXPECT_TRUE(SameColour(Pixel(302, 255), kBlack));
    EXPECT_TRUE(Bullets().empty());
    EXPECT_TRUE(Enemies().empty());
}

// A hit's explosion plays its 16 frames once, moving on at most one frame per update and only
// once 15 ms have passed since the last; it goes with the update that finishes the strip,
// which is the first of these frames when the hit comes.
TEST_F(PlayTest, AnExplosionInPlayShowsSixteenFramesOfFifteenMillisecondsOnce)
{
    struct Case {
        Uint32 frameMs;
        int updates;
    };
    for (const Case c : {Case{15, 16}, Case{30, 16}, Case{14, 31}, Case{8, 31}}) {
        SCOPED_TRACE(c.frameMs);
        PlaceEnemy({200, 200, 0, 0});
        PlaceBullet(230, 240);
        int updates = 0;
        do {
            Frame(c.frameMs);
            ++updates;
            if (updates == 1) {
                ASSERT_EQ(Explosions().size(), 1u);
            }
        } while (!Explosions().empty() && updates < 100);
        EXPECT_EQ(updates, c.updates);
        ClearField();
    }
}

// A few huge frames in a row would run an unguarded countdown past its lowest value.
TEST_F(PlayTest, AHugeFrameTimeNeverDelaysTheNextShot)
{
    struct Case {
        Uint32 frameMs;
        int frames;
    };
    PlaceAt(0, kLowY);
    for (const Case c : {Case{1000000000u, 3}, Case{0x7fffffffu, 2}}) {
        SCOPED_TRACE(c.frameMs);
        for (int k = 0; k < c.frames; ++k)
            Frame(c.frameMs);
        Press(SDLK_SPACE);
        EXPECT_TRUE(Fired(1));
        EXPECT_FALSE(Fired(998));
        EXPECT_TRUE(Fired(2));
        LetGo({SDLK_SPACE});
        Frame(1000);
    }
}

// A frame time too long for an int comes only from a clock that jumped; it must count as the
// longest int frame, not wrap round to a negative one. Either way the plane's step at the
// window's edge is refused, the bullet flies off, the countdown runs out so a shot leaves and
// flies off too, and the plane's strip moves on by one frame.
TEST_F(PlayTest, AFrameTooLongForAnIntCountsAsTheLongestOne)
{
    Finish();
    for (Uint32 frameMs : {0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu}) {
        SCOPED_TRACE(frameMs);
        Start(CPlayState::Instance());
        PlaceAt(300, 200);
        Hold({SDLK_RIGHT, SDLK_SPACE});
        Frame(10);
        ASSERT_EQ(Bullets().size(), 1u);
        ASSERT_EQ(PlayStateProbe::FireCountdown(), 990);
        const CSprite& strip = *Plane().m_Sprite;
        const int nextFrame = (strip.m_CurrentFrame + 1) % 3;
        ASSERT_GT(strip.m_LastFrameTime, 0);

        Frame(frameMs);
        EXPECT_FLOAT_EQ(Plane().m_X, 305.0f);
        EXPECT_FLOAT_EQ(Plane().m_Y, 200.0f);
        EXPECT_TRUE(Bullets().empty());
        EXPECT_EQ(PlayStateProbe::Factory().m_RecycledEntityDictionary.count("Bullet"), 2u);
        EXPECT_EQ(PlayStateProbe::FireCountdown(), 1000);
        EXPECT_EQ(strip.m_CurrentFrame, nextFrame);
        EXPECT_EQ(strip.m_LastFrameTime, 50);
        Finish();
    }
}

class BadPictureTest : public GameFixture {};

TEST_F(BadPictureTest, EachUnusableSpritePictureIsNamedAndTheRunFails)
{
    const auto missing = [](const char* file) { return [file] { std::remove(file); }; };
    const auto narrow = [](const char* file, int width) {
        return [file, width] { WriteSolidBitmap(file, width, 64, kEnemyRed); };
    };
    const auto garbage = [](const char* file) { return [file] { std::ofstream(file) << "not a picture"; }; };
    struct Case {
        const char* name;
        std::vector<std::function<void()>> spoil;
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {"enemy missing", {missing("enemyplane1.bmp")}, {"enemyplane1.bmp"}},
        {"plane missing", {missing("playerplane.bmp")}, {"playerplane.bmp"}},
        {"bullet missing", {missing("bullets.bmp")}, {"bullets.bmp"}},
        {"explosion missing", {missing("explode_7.bmp")}, {"explode_7.bmp"}},
        {"plane narrower than its 3 frames", {narrow("playerplane.bmp", 2)}, {"playerplane.bmp"}},
        {"explosion narrower than its 16 frames", {narrow("explode_7.bmp", 15)}, {"explode_7.bmp"}},
        {"bullet not a picture", {garbage("bullets.bmp")}, {"bullets.bmp"}},
        {"two at once", {missing("playerplane.bmp"), narrow("explode_7.bmp", 15)},
         {"playerplane.bmp", "explode_7.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteGamePictures();
        for (const auto& spoil : c.spoil)
            spoil();
        const size_t errBefore = err.Lines().size();
        const size_t outBefore = out.Lines().size();
        Start(CPlayState::Instance());
        SDL_FillRect(game.screen, nullptr, SDL_MapRGB(game.screen->format, 255, 255, 255));
        Frame();
        EXPECT_FALSE(game.Running());
        EXPECT_EQ(game.ExitStatus(), 1);
        EXPECT_TRUE(SameColour(Pixel(32, 32), kWhite));

        const Lines errors = err.Lines();
        ASSERT_EQ(errors.size() - errBefore, c.named.size());
        for (size_t i = 0; i < c.named.size(); ++i) {
            const std::string& line = errors[errBefore + i];
            const std::string prefix = "skirmora: cannot use picture \"" + c.named[i] + "\" in " + dir.Path() + ": ";
            EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
            EXPECT_GT(line.size(), prefix.size()) << line;
        }
        Finish();
        EXPECT_EQ(LinesAfter(outBefore), (Lines{"CGameEngine Init", "CPlayState Init", "CPlayState Cleanup",
                                                "CGameEngine Cleanup"}));
    }
}

}  // namespace
