// Any sequence of key presses, window closes and frame times through the engine with the
// real title, play and pause states, checking the game's rules after every frame; a broken
// rule aborts with the reason.
//
// Input, byte by byte: an opcode, then its operands.
//   0-3  press or release one of the game's keys (or another key), picked by the next byte
//   4    close the window        5    an event nobody handles
//   6    a frame of 0-255 ms      7    a frame of 0-9999 ms (two bytes)
//   8    a long first-frame-like stall of 0-65535 ms (two bytes)
//   9    the clock stands just below its wrap, by the next byte
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SDL.h"

#include "bullet.h"
#include "explosion.h"
#include "gameengine.h"
#include "introstate.h"
#include "playprobe.h"
#include "support.h"
#include "window.h"

namespace {
const SDLKey kKeys[] = {SDLK_SPACE, SDLK_m, SDLK_ESCAPE, SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_a};
const int kFireIntervalMs = 1000;
const size_t kMostFrames = 2000;

std::stringbuf progress;

[[noreturn]] void Broken(const std::string& rule)
{
    std::fprintf(stderr, "fuzz_session: %s\n", rule.c_str());
    std::abort();
}

// The engine keeps its stack to itself; every state says when it is set up, paused, resumed
// and cleaned up, so the stack is rebuilt from those lines and each line checked against it.
class StackModel {
public:
    void Read()
    {
        std::istringstream in(progress.str());
        progress.str("");
        for (std::string line; std::getline(in, line);) {
            const size_t space = line.find(' ');
            const std::string state = line.substr(0, space);
            const std::string what = line.substr(space + 1);
            if (state == "CGameEngine")
                continue;
            if (what == "Init") {
                m_Stack.push_back(state);
                continue;
            }
            if (m_Stack.empty() || m_Stack.back() != state)
                Broken(line + " while " + (m_Stack.empty() ? "no state" : m_Stack.back()) + " is on top");
            if (what == "Cleanup")
                m_Stack.pop_back();
        }
    }
    bool Empty() const { return m_Stack.empty(); }
    bool PlayOnTop() const { return !m_Stack.empty() && m_Stack.back() == "CPlayState"; }
    bool PlaySetUp() const
    {
        for (const std::string& state : m_Stack)
            if (state == "CPlayState")
                return true;
        return false;
    }

private:
    std::vector<std::string> m_Stack;
};

void CheckPlay()
{
    const CPlayer& plane = PlayStateProbe::Player();
    if (plane.m_Sprite == nullptr)
        Broken("the plane has no sprite");
    const int w = plane.m_Sprite->m_FrameRect.w;
    const int h = plane.m_Sprite->m_FrameRect.h;
    if (plane.m_X < 0 || plane.m_Y < 0 || plane.m_X + w > kWindowWidth || plane.m_Y + h > kWindowHeight)
        Broken("the plane left the window: " + std::to_string(plane.m_X) + ", " + std::to_string(plane.m_Y));

    std::set<const void*> sprites = {plane.m_Sprite};
    std::set<const void*> listed;
    for (const CBullet* bullet : PlayStateProbe::Bullets().m_BulletList) {
        if (bullet->m_Sprite == nullptr)
            Broken("a listed bullet has no sprite");
        if (!sprites.insert(bullet->m_Sprite).second)
            Broken("a sprite is owned twice");
        if (!listed.insert(bullet).second)
            Broken("a bullet is listed twice");
    }
    for (const CExplosion* blast : PlayStateProbe::Explosions().m_ExplosionList) {
        if (blast->m_Sprite == nullptr || !sprites.insert(blast->m_Sprite).second)
            Broken("an explosion without a sprite of its own");
        listed.insert(blast);
    }
    for (const auto& pooled : PlayStateProbe::Factory().m_RecycledEntityDictionary) {
        if (pooled.second->m_Alive)
            Broken("a live " + pooled.first + " in the pool");
        if (pooled.second->m_Sprite != nullptr)
            Broken("a pooled " + pooled.first + " keeps its sprite");
        if (listed.count(pooled.second) != 0)
            Broken("a pooled " + pooled.first + " is still listed");
    }
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool More() const { return m_At < m_Size; }
    unsigned Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }
    unsigned Word() { return Byte() | Byte() << 8; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    char dir[] = "/dev/shm/skirmora-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0)
        std::abort();
    WriteGamePictures();
    std::cout.rdbuf(&progress);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    progress.str("");
    CGameEngine game;
    game.Init("fuzz", kWindowWidth, kWindowHeight, 0, false);
    if (!game.Running())
        Broken("no window");
    game.ChangeState(CIntroState::Instance());

    StackModel stack;
    stack.Read();
    Reader in(data, size);
    unsigned long long sinceShot = 0;
    bool shotBefore = false;
    for (size_t frames = 0; in.More() && game.Running() && frames < kMostFrames;) {
        const unsigned op = in.Byte() % 10;
        Uint32 frameMs = 0;
        if (op < 4) {
            PushKey(op % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP, kKeys[in.Byte() % 8]);
            continue;
        }
        if (op == 4 || op == 5) {
            SDL_Event event = {};
            event.type = op == 4 ? SDL_QUIT : SDL_MOUSEMOTION;
            SDL_PushEvent(&event);
            continue;
        }
        if (op == 9) {
            game.time = game.lasttime = 0xFFFFFFFFu - in.Byte() * 16u;
            continue;
        }
        frameMs = op == 6 ? in.Byte() : op == 7 ? in.Word() % 10000 : in.Word();
        ++frames;

        game.StartFrame(game.time + frameMs);
        const bool playHandles = stack.PlayOnTop();
        const size_t listedBefore = PlayStateProbe::Bullets().m_BulletList.size();
        game.HandleEvents();
        stack.Read();
        if (playHandles) {
            sinceShot += game.deltaT;
            const size_t listed = PlayStateProbe::Bullets().m_BulletList.size();
            if (listed > listedBefore + 1)
                Broken("more than one shot in a frame");
            if (listed == listedBefore + 1) {
                if (shotBefore && sinceShot < kFireIntervalMs)
                    Broken("two shots " + std::to_string(sinceShot) + " ms apart");
                shotBefore = true;
                sinceShot = 0;
            }
        }
        game.Update();
        game.Draw();
        stack.Read();
        if (game.Running() && stack.Empty())
            Broken("running with no state");
        if (stack.PlaySetUp())
            CheckPlay();
    }
    game.Cleanup();
    stack.Read();
    if (!stack.Empty())
        Broken("a state was not cleaned up");
    return 0;
}
