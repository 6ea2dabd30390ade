// skirmora-replay: plays a scripted session through the real engine and states on the
// dummy video driver, as fast as it can, and reports where it ended up.
//
// Usage: skirmora-replay SCRIPT [PICTURE_DIR]
// The session runs in PICTURE_DIR (default: the current directory), where the game's
// pictures must be; SCRIPT is read before changing there.
//
// Script grammar, one statement per line; '#' starts a comment, blank lines are skipped:
//   frame MS [EVENT...]            one frame lasting MS milliseconds (0 or more); its events
//                                  are queued, in order, just before the frame runs
//   repeat N frame MS [EVENT...]   N such frames, the events queued before each of them
//   repeat N                       the lines up to the matching "end" are played N times;
//   end                            blocks may nest
// EVENT is down:KEY or up:KEY (KEY one of space up down left right m escape) or quit.
// A state reads at most one event per frame, so queued events wait their turn, as
// they do in the game. The session ends when the game stops or the script runs out.
//
// Output: the game's progress lines, then the final plane position, the shots fired,
// the live and pooled entities of each kind, the frames and simulated milliseconds, and
// last, on a line of its own, the wall-clock speed: the only line that varies between runs.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SDL.h"

#include "freshqueue.h"
#include "gameengine.h"
#include "introstate.h"
#include "playprobe.h"
#include "window.h"

namespace {
const char* const kCaption = "Skirmora v1.0";
// The depth of a desktop, which the dummy driver would otherwise make 8 bits.
const int kReplayDepth = 32;
const int kBadScript = 2;

struct Frame {
    Uint32 ms;
    std::vector<SDL_Event> events;
    int line;
};

struct Script {
    std::vector<Frame> frames;  // each distinct frame line once
    std::vector<int> order;     // the frames to play, by index into frames
};

class ScriptError {
public:
    ScriptError(int line, std::string what) : m_Line(line), m_What(std::move(what)) {}
    int m_Line;
    std::string m_What;
};

const std::map<std::string, SDLKey> kKeys = {{"space", SDLK_SPACE}, {"up", SDLK_UP},
                                             {"down", SDLK_DOWN},   {"left", SDLK_LEFT},
                                             {"right", SDLK_RIGHT}, {"m", SDLK_m},
                                             {"escape", SDLK_ESCAPE}};

// Whole non-negative numbers only; a frame time also has to fit the engine's clock.
unsigned long ParseCount(const std::string& word, int line, const char* what, unsigned long max)
{
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
        throw ScriptError(line, std::string("expected ") + what + ", found \"" + word + "\"");
    errno = 0;
    const unsigned long value = std::strtoul(word.c_str(), nullptr, 10);
    if (errno == ERANGE || value > max)
        throw ScriptError(line, std::string(what) + " " + word + " is too large");
    return value;
}

SDL_Event ParseEvent(const std::string& word, int line)
{
    SDL_Event event = {};
    if (word == "quit") {
        event.type = SDL_QUIT;
        return event;
    }
    const std::string::size_type colon = word.find(':');
    const std::string kind = word.substr(0, colon);
    if (colon == std::string::npos || (kind != "down" && kind != "up"))
        throw ScriptError(line, "unknown event \"" + word + "\" (down:KEY, up:KEY or quit)");
    const auto key = kKeys.find(word.substr(colon + 1));
    if (key == kKeys.end())
        throw ScriptError(line, "unknown key in \"" + word + "\" (space up down left right m escape)");
    event.type = kind == "down" ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = kind == "down" ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key->second;
    return event;
}

// words[at] is "frame"; the rest of the line is its time and events.
Frame ParseFrame(const std::vector<std::string>& words, size_t at, int line)
{
    if (words.size() <= at + 1)
        throw ScriptError(line, "a frame needs its time in milliseconds");
    Frame frame;
    frame.line = line;
    frame.ms = static_cast<Uint32>(ParseCount(words[at + 1], line, "a frame time", 0x7fffffff));
    for (size_t i = at + 2; i < words.size(); ++i)
        frame.events.push_back(ParseEvent(words[i], line));
    return frame;
}

struct Block {
    unsigned long times;
    size_t start;  // where the block's frames begin in the play order
    int line;
};

Script ParseScript(std::istream& in)
{
    Script script;
    std::vector<Block> open;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::istringstream words_in(text.substr(0, text.find('#')));
        std::vector<std::string> words;
        for (std::string word; words_in >> word;)
            words.push_back(word);
        if (words.empty())
            continue;

        if (words[0] == "frame") {
            script.frames.push_back(ParseFrame(words, 0, line));
            script.order.push_back(static_cast<int>(script.frames.size() - 1));
        } else if (words[0] == "repeat") {
            if (words.size() < 2)
                throw ScriptError(line, "repeat needs a count");
            const unsigned long times = ParseCount(words[1], line, "a repeat count", 100000000);
            if (words.size() == 2) {
                open.push_back({times, script.order.size(), line});
                continue;
            }
            if (words[2] != "frame")
                throw ScriptError(line, "repeat N is followed by a frame or by nothing, not \"" + words[2] + "\"");
            script.frames.push_back(ParseFrame(words, 2, line));
            script.order.insert(script.order.end(), times, static_cast<int>(script.frames.size() - 1));
        } else if (words[0] == "end") {
            if (words.size() != 1)
                throw ScriptError(line, "nothing may follow end");
            if (open.empty())
                throw ScriptError(line, "end without repeat");
            const Block block = open.back();
            open.pop_back();
            const std::vector<int> body(script.order.begin() + block.start, script.order.end());
            script.order.resize(block.start);
            for (unsigned long i = 0; i < block.times; ++i)
                script.order.insert(script.order.end(), body.begin(), body.end());
        } else {
            throw ScriptError(line, "unknown statement \"" + words[0] + "\" (frame, repeat, end)");
        }
    }
    if (!open.empty())
        throw ScriptError(open.back().line, "repeat without end");
    return script;
}

int Pooled(const char* kind)
{
    return static_cast<int>(PlayStateProbe::Factory().m_RecycledEntityDictionary.count(kind));
}

// Everything here is read before the engine's cleanup, which empties play.
void ReportSession(std::ostream& out, int shots)
{
    const CPlayer& plane = PlayStateProbe::Player();
    out << std::fixed << std::setprecision(2) << "plane: " << plane.m_X << " " << plane.m_Y << "\n"
        << "shots: " << shots << "\n"
        << "bullets: " << PlayStateProbe::Bullets().NumOfEntities() << " live, " << Pooled("Bullet")
        << " pooled\n"
        << "enemies: " << PlayStateProbe::Enemies().NumOfEntities() << " live, " << Pooled("Enemy")
        << " pooled\n"
        << "explosions: " << PlayStateProbe::Explosions().NumOfEntities() << " live, "
        << Pooled("Explosion") << " pooled\n";
}
}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: skirmora-replay SCRIPT [PICTURE_DIR]" << std::endl;
        return kBadScript;
    }
    const std::string scriptName = argv[1];
    std::ifstream file(scriptName);
    if (!file) {
        std::cerr << "skirmora-replay: cannot read " << scriptName << std::endl;
        return kBadScript;
    }
    Script script;
    try {
        script = ParseScript(file);
    } catch (const ScriptError& error) {
        std::cerr << "skirmora-replay: " << scriptName << ":" << error.m_Line << ": " << error.m_What
                  << std::endl;
        return kBadScript;
    }
    if (argc == 3 && chdir(argv[2]) != 0) {
        std::cerr << "skirmora-replay: cannot enter " << argv[2] << std::endl;
        return kBadScript;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);

    CGameEngine game;
    game.Init(kCaption, kWindowWidth, kWindowHeight, kReplayDepth, false);
    if (game.Running()) {
        LetGoOfTheWindowsOwnEvents();
        game.ChangeState(CIntroState::Instance());
    }

    int frames = 0;
    int shots = 0;
    unsigned long long simulated = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const int index : script.order) {
        if (!game.Running())
            break;
        const Frame& frame = script.frames[index];
        for (SDL_Event event : frame.events) {
            if (SDL_PushEvent(&event) != 0) {
                std::cerr << "skirmora-replay: " << scriptName << ":" << frame.line
                          << ": the event queue is full; the game reads one event a frame" << std::endl;
                return kBadScript;
            }
        }
        game.StartFrame(game.time + frame.ms);
        // Shots are only ever added while play handles its events; its updates only remove.
        const size_t before = PlayStateProbe::Bullets().m_BulletList.size();
        game.HandleEvents();
        shots += static_cast<int>(PlayStateProbe::Bullets().m_BulletList.size() - before);
        game.Update();
        game.Draw();
        ++frames;
        simulated += frame.ms;
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;

    std::ostringstream report;
    ReportSession(report, shots);
    game.Cleanup();
    std::cout << report.str() << "frames: " << frames << "\n"
              << "simulated: " << simulated << " ms\n";
    const double speed = wall.count() > 0 ? frames / wall.count() : 0.0;
    std::cout << "speed: " << std::fixed << std::setprecision(0) << speed << " frames/s" << std::endl;
    return game.ExitStatus();
}
