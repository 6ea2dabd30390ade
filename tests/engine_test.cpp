/*
 * Drives the engine frame by frame and compares what reaches stdout with exact lists of lines, so
 * both the calls a state receives and their order are fixed. One test plays scripts of key and
 * quit events through the game's own states; others put Recorder objects on the stack, whose lines
 * also show HandleEvents, Update and Draw. Output is read either as the lines added since a
 * remembered count or through a CaptureStream laid over std::cout for a stretch. The game's states
 * are shared instances and the fixture's engine is reused, so each round of a loop finishes with a
 * clean-up before the next starts. The clock test feeds StartFrame its readings directly and needs
 * no state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gamefixture.h"
#include "gamestate.h"
#include "introstate.h"
#include "menustate.h"

namespace {

using Lines = std::vector<std::string>;

// Says on stdout what the engine asks of it, as the game's states do, and can move the
// stack from inside its own HandleEvents.
class Recorder : public CGameState {
public:
    explicit Recorder(std::string name) : m_Name(std::move(name)) {}

    void Init() override { Say("Init"); }
    void Cleanup() override { Say("Cleanup"); }
    void Pause() override { Say("Pause"); }
    void Resume() override { Say("Resume"); }
    void HandleEvents(CGameEngine* game) override
    {
        Say("HandleEvents");
        m_Game = game;
        // An empty std::function throws when called, so a Recorder without a handler must skip
        // this. The line is said first, which puts "A HandleEvents" ahead of whatever lines the
        // handler's stack move causes.
        if (m_OnEvents)
            m_OnEvents(game);
    }
    void Update(CGameEngine* game) override
    {
        Say("Update");
        m_Game = game;
    }
    void Draw(CGameEngine* game) override
    {
        Say("Draw");
        m_Game = game;
    }

    std::function<void(CGameEngine*)> m_OnEvents;
    // The engine last passed to HandleEvents, Update or Draw; it stays null until one of them has
    // run, since Init, Pause, Resume and Cleanup are given no engine.
    CGameEngine* m_Game = nullptr;

private:
    void Say(const char* what) const { std::cout << m_Name << " " << what << std::endl; }
    std::string m_Name;
};

class EngineTest : public GameFixture {};

// Each script event is handled in a frame of its own; the run must end exactly with the last.
TEST_F(EngineTest, ProgressLinesFollowTheStackThroughTheGamesStates)
{
    using Event = std::function<void()>;
    // Events are kept as callables rather than pushed here, so that each enters the queue just
    // before its own frame.
    const Event space = [] { PushKey(SDL_KEYDOWN, SDLK_SPACE); };
    const Event m = [] { PushKey(SDL_KEYDOWN, SDLK_m); };
    const Event escape = [] { PushKey(SDL_KEYDOWN, SDLK_ESCAPE); };
    const Event close = [] { PushQuit(); };
    struct Case {
        const char* name;
        std::vector<Event> script;
        Lines expected;
    };
    // In the tour, space replaces the intro with play, m lays the menu over it, the first escape
    // uncovers play again and the second ends the run. Closing the window in the menu gives two
    // clean-ups in a row with no "CPlayState Resume" between them.
    const Case cases[] = {
        {"tour",
         {space, m, escape, escape},
         {"CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CPlayState Init", "CPlayState Pause",
          "CMenuState Init", "CMenuState Cleanup", "CPlayState Resume", "CPlayState Cleanup",
          "CGameEngine Cleanup"}},
        {"window closed in the menu",
         {space, m, close},
         {"CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CPlayState Init", "CPlayState Pause",
          "CMenuState Init", "CMenuState Cleanup", "CPlayState Cleanup", "CGameEngine Cleanup"}},
        {"escape in play",
         {space, escape},
         {"CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CPlayState Init", "CPlayState Cleanup",
          "CGameEngine Cleanup"}},
        {"escape in the intro",
         {escape},
         {"CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CGameEngine Cleanup"}},
        {"window closed in the intro",
         {close},
         {"CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CGameEngine Cleanup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The captured output grows across the cases; counting before Start keeps this case's
        // "CGameEngine Init" in the compared slice.
        const size_t before = out.Lines().size();
        // The program's own depth: whatever the display has.
        Start(CIntroState::Instance(), 0);
        for (const Event& event : c.script) {
            // A run that ends too early fails here, before the next event is pushed, and the
            // ASSERT leaves the whole test, so later cases are not tried.
            ASSERT_TRUE(game.Running());
            event();
            Frame();
        }
        EXPECT_FALSE(game.Running());
        EXPECT_EQ(game.ExitStatus(), 0);
        // Must come before the comparison, because each expected list ends with the engine's own
        // clean-up line.
        Finish();
        EXPECT_EQ(LinesAfter(before), c.expected);
    }
}

// One frame after the script shows which state is on top; the engine's clean-up then
// empties the stack from the top without pausing or resuming anyone.
TEST_F(EngineTest, StackOperationsOnEmptyAndShortStacks)
{
    using Script = std::function<void(CGameEngine&, Recorder&, Recorder&, Recorder&)>;
    struct Case {
        const char* name;
        Script script;
        Lines expected;
    };
    // Popping an empty stack leaves no Recorder line at all, not even from the frame that follows.
    // When the top of two is changed, B is cleaned up and C set up while A stays paused: A has no
    // Resume line, just its final Cleanup.
    const Case cases[] = {
        {"change on an empty stack", [](CGameEngine& g, Recorder& a, Recorder&, Recorder&) { g.ChangeState(&a); },
         {"A Init", "A HandleEvents", "A Update", "A Draw", "A Cleanup", "CGameEngine Cleanup"}},
        {"push on an empty stack", [](CGameEngine& g, Recorder& a, Recorder&, Recorder&) { g.PushState(&a); },
         {"A Init", "A HandleEvents", "A Update", "A Draw", "A Cleanup", "CGameEngine Cleanup"}},
        {"pop on an empty stack", [](CGameEngine& g, Recorder&, Recorder&, Recorder&) { g.PopState(); },
         {"CGameEngine Cleanup"}},
        {"pop the only state",
         [](CGameEngine& g, Recorder& a, Recorder&, Recorder&) {
             g.ChangeState(&a);
             g.PopState();
         },
         {"A Init", "A Cleanup", "CGameEngine Cleanup"}},
        {"change the only state",
         [](CGameEngine& g, Recorder& a, Recorder& b, Recorder&) {
             g.ChangeState(&a);
             g.ChangeState(&b);
         },
         {"A Init", "A Cleanup", "B Init", "B HandleEvents", "B Update", "B Draw", "B Cleanup",
          "CGameEngine Cleanup"}},
        {"push over one",
         [](CGameEngine& g, Recorder& a, Recorder& b, Recorder&) {
             g.ChangeState(&a);
             g.PushState(&b);
         },
         {"A Init", "A Pause", "B Init", "B HandleEvents", "B Update", "B Draw", "B Cleanup", "A Cleanup",
          "CGameEngine Cleanup"}},
        {"pop back to one",
         [](CGameEngine& g, Recorder& a, Recorder& b, Recorder&) {
             g.ChangeState(&a);
             g.PushState(&b);
             g.PopState();
         },
         {"A Init", "A Pause", "B Init", "B Cleanup", "A Resume", "A HandleEvents", "A Update", "A Draw",
          "A Cleanup", "CGameEngine Cleanup"}},
        {"change the top of two",
         [](CGameEngine& g, Recorder& a, Recorder& b, Recorder& c) {
             g.ChangeState(&a);
             g.PushState(&b);
             g.ChangeState(&c);
         },
         {"A Init", "A Pause", "B Init", "B Cleanup", "C Init", "C HandleEvents", "C Update", "C Draw",
          "C Cleanup", "A Cleanup", "CGameEngine Cleanup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the engine's set-up and clean-up because the stack holds pointers to
        // them until game.Cleanup. The third is called top, as c is already the case, but its
        // lines say "C".
        Recorder a("A"), b("B"), top("C");
        game.Init("Skirmora test", kWindowWidth, kWindowHeight, 32, false);
        // Opened after Init, so the expected lists do not begin with "CGameEngine Init".
        CaptureStream lines(std::cout);
        c.script(game, a, b, top);
        Frame();
        game.Cleanup();
        EXPECT_EQ(lines.Lines(), c.expected);
    }
}

// The intro and the menu, which own a full-screen picture, by the name their progress lines carry.
struct PictureState {
    CGameState* state;
    const char* name;
};
std::vector<PictureState> PictureStates()
{
    return {{CIntroState::Instance(), "CIntroState"}, {CMenuState::Instance(), "CMenuState"}};
}

// Nothing in the game covers the intro or the menu, but each says when it is covered and
// uncovered, as play does.
TEST_F(EngineTest, TheIntroAndTheMenuSayWhenTheyArePausedAndResumed)
{
    for (const PictureState& c : PictureStates()) {
        SCOPED_TRACE(c.name);
        Start(c.state);
        Recorder cover("Cover");
        const size_t before = out.Lines().size();
        // No frame runs between the push and the pop, so Cover says nothing about events, updates
        // or drawing.
        game.PushState(&cover);
        game.PopState();
        const std::string name = c.name;
        EXPECT_EQ(LinesAfter(before), (Lines{name + " Pause", "Cover Init", "Cover Cleanup", name + " Resume"}));
        Finish();
    }
}

// Once cleaned up, the intro and the menu hold no picture: asked to run a frame they draw
// nothing, and a second clean-up frees nothing again. While they hold it a frame covers the
// window, whatever colour the intro's fade makes of its first frame.
TEST_F(EngineTest, TheIntroAndTheMenuKeepNoPictureOnceCleanedUp)
{
    const SDL_Color kMarker = {10, 20, 30, 0};
    // Looks up game.screen at each call, so it paints the surface that belongs to the current
    // Start.
    const auto mark = [this, &kMarker] {
        SDL_FillRect(game.screen, nullptr, SDL_MapRGB(game.screen->format, kMarker.r, kMarker.g, kMarker.b));
    };
    for (const PictureState& c : PictureStates()) {
        SCOPED_TRACE(c.name);
        Start(c.state);
        mark();
        Frame();
        // Shows that the picture does reach this pixel; without it, the later check would also
        // pass for a state that never draws.
        ASSERT_FALSE(SameColour(Pixel(320, 240), kMarker));
        // Called on the state directly, so the engine still has it on its stack and Finish cleans
        // it up a second time. That is why a Cleanup line is expected again below.
        c.state->Cleanup();
        mark();
        c.state->Update(&game);
        c.state->Draw(&game);
        EXPECT_TRUE(SameColour(Pixel(320, 240), kMarker));
        const size_t before = out.Lines().size();
        Finish();
        EXPECT_EQ(LinesAfter(before), (Lines{std::string(c.name) + " Cleanup", "CGameEngine Cleanup"}));
    }
}

TEST_F(EngineTest, AChangeMadeWhileHandlingEventsGovernsTheSameFramesUpdateAndDraw)
{
    struct Case {
        const char* name;
        std::function<void(CGameEngine*, Recorder& b)> move;
        // Puts B over A before the frame, which makes B the one that handles events and moves the
        // stack; the pop case needs it to have A underneath.
        bool bOnTopFirst;
        Lines expected;
        bool aGetsTheFrame;
    };
    const Case cases[] = {
        {"change", [](CGameEngine* g, Recorder& b) { g->ChangeState(&b); }, false,
         {"A HandleEvents", "A Cleanup", "B Init", "B Update", "B Draw"}, false},
        {"push", [](CGameEngine* g, Recorder& b) { g->PushState(&b); }, false,
         {"A HandleEvents", "A Pause", "B Init", "B Update", "B Draw"}, false},
        {"pop", [](CGameEngine* g, Recorder&) { g->PopState(); }, true,
         {"B HandleEvents", "B Cleanup", "A Resume", "A Update", "A Draw"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder a("A"), b("B");
        game.Init("Skirmora test", kWindowWidth, kWindowHeight, 32, false);
        game.ChangeState(&a);
        if (c.bOnTopFirst)
            game.PushState(&b);
        Recorder& mover = c.bOnTopFirst ? b : a;
        mover.m_OnEvents = [&c, &b](CGameEngine* g) { c.move(g, b); };
        {
            // Covers the single frame alone: the set-up lines come before it, and the block closes
            // before game.Cleanup adds its own.
            CaptureStream lines(std::cout);
            Frame();
            EXPECT_EQ(lines.Lines(), c.expected);
        }
        // The state checked is the one that did not handle events, so its pointer can only have
        // come from Update or Draw.
        EXPECT_EQ((c.aGetsTheFrame ? a : b).m_Game, &game);
        mover.m_OnEvents = nullptr;
        game.Cleanup();
    }
}

TEST(EngineClock, FrameTimeIsTheDifferenceOfTwoReadingsAlsoAcrossTheClocksWrap)
{
    CGameEngine game;
    // Starts from a value other than zero, so the zeros expected below must have been written by
    // Init.
    game.time = game.deltaT = game.lasttime = 77;
    {
        CaptureStream out(std::cout);
        game.Init("Skirmora test", kWindowWidth, kWindowHeight, 32, false);
    }
    EXPECT_EQ(game.time, 0u);
    EXPECT_EQ(game.deltaT, 0u);
    EXPECT_EQ(game.lasttime, 0u);

    // Readings are fed in order, and each deltaT counts from the one before: 1250 after 1234 gives
    // 16, and 1250 again gives 0. Unsigned 32-bit subtraction carries over the wrap: 0x10 -
    // 0xfffffff0 is 0x20, being 0x10 up to zero and 0x10 beyond.
    struct Reading {
        Uint32 now;
        Uint32 deltaT;
    };
    // The first frame's time is all the time since the clock started.
    const Reading readings[] = {{1234, 1234}, {1250, 16}, {1250, 0}, {0xfffffff0u, 0xfffffff0u - 1250},
                                {0x10, 0x20}};
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.now);
        game.StartFrame(r.now);
        EXPECT_EQ(game.time, r.now);
        EXPECT_EQ(game.deltaT, r.deltaT);
        EXPECT_EQ(game.lasttime, r.now);
    }
    CaptureStream out(std::cout);
    game.Cleanup();
}

}  // namespace
