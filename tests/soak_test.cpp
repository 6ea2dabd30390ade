#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "SDL.h"

#include "gameengine.h"
#include "imagemanager.h"
#include "introstate.h"
#include "menustate.h"
#include "playstate.h"
#include "playprobe.h"
#include "support.h"
#include "window.h"

namespace {

// Bytes the program holds on the heap right now, SDL's surfaces included; freed memory
// that the allocator keeps (AddressSanitizer's quarantine among it) does not count.
long long HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

long long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(kWindowWidth, kWindowHeight, 0, 0), nullptr) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }

    ScopedWorkDir dir;
};

TEST_F(MemoryTest, AnImageLoadedAgainUnderItsNameIsReleasedAtCleanup)
{
    WriteSolidBitmap("title.bmp", kWindowWidth, kWindowHeight, kWhite);
    CImageManager images;
    // The first load warms up whatever SDL keeps for good.
    images.LoadImage("title.bmp");
    images.Cleanup();

    const long long before = HeapInUse();
    images.LoadImage("title.bmp");
    images.LoadImage("title.bmp");
    images.Cleanup();
    EXPECT_LE(HeapInUse() - before, 4096) << "a whole picture is still held after Cleanup";
}

// Swallows what a stream is sent while it lives, keeping nothing, so that the progress lines
// take no memory while the heap is being counted.
class DiscardStream {
public:
    explicit DiscardStream(std::ostream& stream) : m_Stream(stream), m_Saved(stream.rdbuf(&m_Nothing)) {}
    ~DiscardStream() { m_Stream.rdbuf(m_Saved); }
    DiscardStream(const DiscardStream&) = delete;
    DiscardStream& operator=(const DiscardStream&) = delete;

private:
    struct Nothing : std::streambuf {
        int overflow(int c) override { return c; }
    };
    std::ostream& m_Stream;
    Nothing m_Nothing;
    std::streambuf* m_Saved;
};

// Each visit enters a state, runs a frame in it and leaves it; play holds Space throughout,
// so a shot leaves on every visit and its bullet and sprite come and go as well.
TEST_F(MemoryTest, EveryVisitToAStateGivesBackAllItTook)
{
    using Step = std::function<void(CGameEngine&)>;
    const Step playFiring = [](CGameEngine& g) {
        g.ChangeState(CPlayState::Instance());
        PushKey(SDL_KEYDOWN, SDLK_SPACE);
        RunFrame(g, 10);
    };
    const Step letGoOfFire = [](CGameEngine& g) {
        PushKey(SDL_KEYUP, SDLK_SPACE);
        RunFrame(g, 10);
    };
    struct Case {
        const char* name;
        Step first, visit, last;
    };
    const Case cases[] = {
        {"play", playFiring,
         [](CGameEngine& g) {
             g.ChangeState(CPlayState::Instance());
             RunFrame(g, 10);
         },
         letGoOfFire},
        {"the menu over play", playFiring,
         [](CGameEngine& g) {
             g.PushState(CMenuState::Instance());
             RunFrame(g, 10);
             g.PopState();
         },
         letGoOfFire},
        {"the intro", [](CGameEngine& g) { g.ChangeState(CIntroState::Instance()); },
         [](CGameEngine& g) {
             g.ChangeState(CIntroState::Instance());
             RunFrame(g, 10);
         },
         [](CGameEngine&) {}},
    };
    const int kWarmUpVisits = 10;
    const int kVisits = 40;
    // Far less than what one plane sprite left behind on each visit would add up to.
    const long long kSlackBytes = 512;

    SDL_Quit();  // the engine opens its own window
    WriteGamePictures();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscardStream progress(std::cout);
        CGameEngine game;
        game.Init("visits", kWindowWidth, kWindowHeight, 0, false);
        ASSERT_TRUE(game.Running());
        c.first(game);
        for (int k = 0; k < kWarmUpVisits; ++k)
            c.visit(game);
        const long long before = HeapInUse();
        for (int k = 0; k < kVisits; ++k)
            c.visit(game);
        const long long grown = HeapInUse() - before;
        c.last(game);
        game.Cleanup();
        std::printf("%d visits to %s: heap grew by %lld bytes\n", kVisits, c.name, grown);
        EXPECT_LE(grown, kSlackBytes);
    }
}

// Play's live lists and pools, as the soak samples them.
struct Census {
    size_t bullets = 0;
    size_t pooled = 0;
    size_t explosions = 0;
    long long heap = 0;
    long long residentKiB = 0;
};

Census Take()
{
    Census c;
    c.bullets = PlayStateProbe::Bullets().m_BulletList.size();
    c.pooled = PlayStateProbe::Factory().m_RecycledEntityDictionary.size();
    c.explosions = PlayStateProbe::Explosions().m_ExplosionList.size();
    c.heap = HeapInUse();
    c.residentKiB = ResidentKiB();
    return c;
}

void Print(const char* when, const Census& c)
{
    std::printf("soak at %s: %zu bullets listed, %zu entities pooled, %zu explosions, heap %lld bytes, "
                "VmRSS %lld KiB\n",
                when, c.bullets, c.pooled, c.explosions, c.heap, c.residentKiB);
}

// One simulated hour of play with Space held throughout, the arrows taking turns, frame
// times mixed from 0 to 100 ms and the pause opened and closed every few minutes.
TEST_F(MemoryTest, AnHourOfPlayStaysSmallAndStopsGrowingAfterTheFirstMinute)
{
    const Uint32 kHourMs = 3600u * 1000u;
    const Uint32 kWarmUpMs = 60u * 1000u;
    const Uint32 kArrowTurnMs = 1700;
    const Uint32 kPauseEveryMs = 4u * 60u * 1000u;
    const Uint32 kPauseForMs = 3000;
    const Uint32 kFirstPauseMs = 30u * 1000u;
    // A bullet crosses the window in about 1.2 s and a shot leaves at most once a second.
    const size_t kMostBullets = 3;
    const SDLKey kArrows[] = {SDLK_UP, SDLK_RIGHT, SDLK_DOWN, SDLK_LEFT};

    SDL_Quit();  // the engine opens its own window
    WriteGamePictures();
    CaptureStream progress(std::cout);
    CGameEngine game;
    game.Init("soak", kWindowWidth, kWindowHeight, 0, false);
    ASSERT_TRUE(game.Running());
    game.ChangeState(CIntroState::Instance());

    std::deque<std::pair<Uint8, SDLKey>> pending = {{SDL_KEYDOWN, SDLK_SPACE},
                                                    {SDL_KEYUP, SDLK_SPACE},
                                                    {SDL_KEYDOWN, SDLK_SPACE},
                                                    {SDL_KEYDOWN, kArrows[0]}};
    Uint32 played = 0;
    Uint32 nextTurn = kArrowTurnMs;
    // The first pause falls in the warm-up, so the pause picture's memory is counted there.
    Uint32 pauseAt = kFirstPauseMs;
    bool paused = false;
    int arrow = 0;
    int pauses = 0;
    int lowestCountdown = 0;
    int highestCountdown = 0;
    size_t mostBullets = 0;
    size_t mostPooled = 0;
    size_t mostExplosions = 0;
    Census minute;
    bool warm = false;
    for (Uint32 frame = 0; played < kHourMs && game.Running(); ++frame) {
        // One event a frame, as each state takes one event per frame.
        if (!pending.empty()) {
            PushKey(pending.front().first, pending.front().second);
            pending.pop_front();
        }
        const Uint32 frameMs = frame * 13 % 101;
        RunFrame(game, frameMs);
        played += frameMs;

        if (played >= nextTurn) {
            pending.push_back({SDL_KEYUP, kArrows[arrow]});
            arrow = (arrow + 1) % 4;
            pending.push_back({SDL_KEYDOWN, kArrows[arrow]});
            nextTurn += kArrowTurnMs;
        }
        if (!paused && played >= pauseAt) {
            pending.push_back({SDL_KEYDOWN, SDLK_m});
            paused = true;
        } else if (paused && played >= pauseAt + kPauseForMs) {
            pending.push_back({SDL_KEYDOWN, SDLK_ESCAPE});
            paused = false;
            pauseAt += kPauseEveryMs;
            ++pauses;
        }

        const int countdown = PlayStateProbe::FireCountdown();
        lowestCountdown = std::min(lowestCountdown, countdown);
        highestCountdown = std::max(highestCountdown, countdown);
        if (!warm && played >= kWarmUpMs) {
            minute = Take();
            warm = true;
        }
        if (warm) {
            mostBullets = std::max(mostBullets, PlayStateProbe::Bullets().m_BulletList.size());
            mostPooled = std::max(mostPooled, PlayStateProbe::Factory().m_RecycledEntityDictionary.size());
            mostExplosions = std::max(mostExplosions, PlayStateProbe::Explosions().m_ExplosionList.size());
        }
    }
    const Census hour = Take();
    const int stateLines = static_cast<int>(progress.Lines().size());
    game.Cleanup();

    Print("1 simulated minute", minute);
    Print("60 simulated minutes", hour);
    std::printf("soak: %d pauses; after warm-up at most %zu bullets listed, %zu pooled, %zu explosions; "
                "countdown within [%d, %d]; %d progress lines\n",
                pauses, mostBullets, mostPooled, mostExplosions, lowestCountdown, highestCountdown, stateLines);

    EXPECT_GE(played, kHourMs) << "the game stopped early";
    EXPECT_GE(pauses, 15);
    EXPECT_GE(mostBullets, 1u) << "nothing was fired";
    EXPECT_LE(mostBullets, kMostBullets);
    EXPECT_LE(mostPooled, kMostBullets);
    EXPECT_EQ(mostExplosions, 0u);
    EXPECT_GE(lowestCountdown, 0);
    EXPECT_LE(highestCountdown, 1000);
    EXPECT_LE(hour.heap - minute.heap, 16 * 1024) << "the heap grew after the first minute";
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed blocks resident on purpose, so only a plain build can tell.
    EXPECT_LE(hour.residentKiB - minute.residentKiB, 1024) << "the process grew after the first minute";
#endif
}

}  // namespace
