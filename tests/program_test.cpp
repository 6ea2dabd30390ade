#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const char* const kPictures[] = {"intro.bmp",       "menu.bmp",    "playerplane.bmp",
                                 "enemyplane1.bmp", "bullets.bmp", "explode_7.bmp"};
const auto kRunLimit = std::chrono::seconds(10);
// What a run that never leaves the intro prints.
const Lines kIntroOnly = {"CGameEngine Init", "CIntroState Init", "CIntroState Cleanup", "CGameEngine Cleanup"};

struct Outcome {
    int status = -1;  // the exit status, or minus the signal that ended the program
    bool timedOut = false;
    std::string outText;  // all of standard output, byte for byte
    std::chrono::steady_clock::duration took{};
    Lines out, err;
};

// How the game is started: its whole environment besides what the test run itself passes on,
// the arguments, and a signal to send once the intro is up.
struct Launch {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy"};
    std::vector<std::string> args;
    int signal = 0;
    // Both go to a terminal of their own, as when a player starts the game from one.
    bool onTerminal = false;
};

// What the test run itself decides and the game inherits: which SDL it runs on, and how a
// checked build reports.
const char* const kInherited[] = {"LD_LIBRARY_PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};

Lines SplitLines(const std::string& text)
{
    Lines lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> Environment(const std::vector<std::string>& wanted)
{
    std::vector<std::string> env = wanted;
    for (const char* name : kInherited)
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    return env;
}

const unsigned short kTerminalRows = 24;
const unsigned short kTerminalColumns = 80;

// A terminal's far end, for the game to write to as it would to a player's terminal.
struct Terminal {
    int master = -1;
    std::string slave;
};

Terminal OpenTerminal()
{
    Terminal terminal;
    terminal.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal.master < 0 || grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0) {
        ADD_FAILURE() << "cannot open a terminal: " << std::strerror(errno);
        return terminal;
    }
    terminal.slave = ptsname(terminal.master);
    const winsize size = {kTerminalRows, kTerminalColumns, 0, 0};
    ioctl(terminal.master, TIOCSWINSZ, &size);
    return terminal;
}

// The terminal ends lines with a carriage return as well; the lines are the same.
std::string WithoutCarriageReturns(std::string text)
{
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

// A cross build's game runs through the emulator the tests name, a word a line (a word may hold spaces).
std::vector<std::string> Emulator()
{
    std::vector<std::string> words;
    const char* named = std::getenv("SKIRMORA_EMULATOR");
    std::istringstream in(named == nullptr ? "" : named);
    for (std::string word; std::getline(in, word);)
        if (!word.empty())
            words.push_back(word);
    return words;
}

// Runs the built game in the working directory, in a session of its own so that it can never
// reach the terminal the tests run in. A run that outlives the limit is killed.
Outcome RunGame(const Launch& launch = {})
{
    std::vector<std::string> env = Environment(launch.env);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = SKIRMORA_PROGRAM;
    std::vector<std::string> argStrings = Emulator();
    argStrings.push_back(program);
    argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    Outcome outcome;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "cannot make pipes";
        return outcome;
    }
    const Terminal terminal = launch.onTerminal ? OpenTerminal() : Terminal{};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (launch.onTerminal) {
        // Opened in the new session, the terminal becomes the game's controlling terminal.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal.slave.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, terminal.master);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    }
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, outPipe[1]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[1]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (launch.onTerminal) {
        // The terminal stands in for standard output; standard error, on it too, stays empty.
        close(outPipe[0]);
        outPipe[0] = terminal.master;
    }
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
        return outcome;
    }

    std::string outText, errText;
    bool signalled = false;
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + kRunLimit;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&outText, &errText};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            outcome.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        poll(fds, 2, 50);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[4096];
            // A terminal whose last user has gone reports an error instead of the end.
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (launch.signal != 0 && !signalled && outText.find("CIntroState Init") != std::string::npos) {
            kill(pid, launch.signal);
            signalled = true;
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);

    int status = 0;
    waitpid(pid, &status, 0);
    outcome.took = std::chrono::steady_clock::now() - started;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    outcome.outText = outText;
    outcome.out = SplitLines(WithoutCarriageReturns(outText));
    outcome.err = SplitLines(errText);
    return outcome;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* picture : kPictures)
            fs::copy_file(fs::path(SKIRMORA_PICTURE_DIR) / picture, picture);
    }

    ScopedWorkDir dir;
};

TEST_F(ProgramTest, WithoutVideoItSaysSoOnceAndFails)
{
    Launch launch;
    launch.env = {"SDL_VIDEODRIVER=nosuchdriver"};
    const Outcome run = RunGame(launch);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.err.size(), 1u) << ::testing::PrintToString(run.err);
    EXPECT_EQ(run.err[0].rfind("skirmora: ", 0), 0u) << run.err[0];
    for (const std::string& line : run.out)
        EXPECT_EQ(line.find("CIntroState"), std::string::npos) << line;
}

const char* const kNoDisplay =
    "skirmora: no display to show the game on: found no X server or Wayland session to open a window"
    " on; run it on a desktop or set DISPLAY (or name a video driver in SDL_VIDEODRIVER, for example"
    " SDL_VIDEODRIVER=dummy to run it unseen)";
const auto kNoDisplayLimit = std::chrono::seconds(2);
const char kEscape = '\x1b';

// An X display that no server answers on, as DISPLAY is left when its server has gone.
std::string DeadDisplay()
{
    for (int number = 500;; ++number) {
        const std::string n = std::to_string(number);
        if (!fs::exists("/tmp/.X11-unix/X" + n) && !fs::exists("/tmp/.X" + n + "-lock"))
            return ":" + n;
    }
}

// The places a player may start the game from with nothing to show it on: no driver named, no X
// server, no Wayland compositor, whatever the terminal. Left to themselves, SDL's fallbacks take
// the terminal over, print on their own, or end the game before it can say a word.
TEST_F(ProgramTest, WithNoDisplayItSaysWhatToSetAndEndsAtOnceWhereverItIsStarted)
{
    struct Case {
        const char* name;
        std::vector<std::string> env;
        bool onTerminal;
    };
    const std::string runtime = dir.Path() + "/runtime";
    fs::create_directory(runtime);
    const std::string dead = "DISPLAY=" + DeadDisplay();
    const std::string noSocket = "WAYLAND_DISPLAY=wayland-skirmora-none";
    const std::string inRuntime = "XDG_RUNTIME_DIR=" + runtime;
    const Case cases[] = {
        {"an empty environment", {}, false},
        {"no TERM, on a terminal", {}, true},
        {"a dumb terminal", {"TERM=dumb"}, true},
        {"an unknown terminal", {"TERM=skirmora-unknown", dead}, true},
        {"a real terminal", {"TERM=xterm-256color", inRuntime}, true},
        {"a real terminal type, output to pipes", {"TERM=xterm-256color", dead, noSocket, inRuntime}, false},
        {"a Wayland name with no runtime directory", {"TERM=xterm-256color", noSocket}, true},
        {"a Wayland name with no socket", {"TERM=xterm-256color", noSocket, inRuntime}, true},
        {"an X server gone", {dead, noSocket}, false},
        {"an empty driver name", {"SDL_VIDEODRIVER=", "TERM=xterm-256color", inRuntime}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch launch;
        launch.env = c.env;
        launch.onTerminal = c.onTerminal;
        const Outcome run = RunGame(launch);
        ASSERT_FALSE(run.timedOut) << "it ran on with no display";
        EXPECT_EQ(run.status, 1);
        EXPECT_LT(run.took, kNoDisplayLimit);
        EXPECT_EQ(run.outText.find(kEscape), std::string::npos) << ::testing::PrintToString(run.outText);
        if (c.onTerminal) {
            // Both streams meet there, in the order the player reads them.
            EXPECT_EQ(run.out, (Lines{kNoDisplay, "CGameEngine Cleanup"}));
            EXPECT_EQ(run.err, Lines{});
        } else {
            EXPECT_EQ(run.err, Lines{kNoDisplay});
            EXPECT_EQ(run.out, Lines{"CGameEngine Cleanup"});
        }
    }
}

// Whoever names a driver gets it, whether or not it opens a window: the text driver of the
// classic SDL 1.2 draws into the terminal; a library without it says so.
TEST_F(ProgramTest, ADriverAskedForIsHonouredWithoutADisplay)
{
    Launch dummy;
    dummy.env = {"SDL_VIDEODRIVER=dummy", "XDG_RUNTIME_DIR=" + dir.Path()};
    dummy.signal = SIGTERM;
    const Outcome run = RunGame(dummy);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, Lines{});
    EXPECT_EQ(run.out, kIntroOnly);

    Launch caca;
    caca.env = {"SDL_VIDEODRIVER=caca", "TERM=xterm-256color"};
    caca.onTerminal = true;
    caca.signal = SIGTERM;
    const Outcome text = RunGame(caca);
    ASSERT_FALSE(text.timedOut);
    // The terminal library ends the game on the signal its own way, so only the start is judged.
    const bool started = text.outText.find("CIntroState Init") != std::string::npos;
    if (started) {
        EXPECT_NE(text.outText.find(kEscape), std::string::npos) << "the text driver drew nothing";
    } else {
        EXPECT_EQ(text.status, 1);
        EXPECT_EQ(text.out.size(), 2u) << ::testing::PrintToString(text.out);
        EXPECT_EQ(text.out.at(0).rfind("skirmora: cannot start the video system: ", 0), 0u) << text.outText;
    }
}

TEST_F(ProgramTest, AnUnusableTitlePictureIsNamedAndTheRunEndsInOrderWithFailure)
{
    struct Case {
        const char* name;
        std::string contents;  // empty: no file at all
        const char* reason;    // what the line must say, where the case has a fixed reason
    };
    std::string header;
    {
        std::ifstream intro("intro.bmp", std::ios::binary);
        header.resize(20);
        intro.read(header.data(), static_cast<std::streamsize>(header.size()));
    }
    const Case cases[] = {{"missing", "", "Couldn't open intro.bmp"},
                          {"not a picture", "this is no bitmap\n", ""},
                          {"cut short", header, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("intro.bmp");
        if (!c.contents.empty())
            std::ofstream("intro.bmp", std::ios::binary) << c.contents;
        const Outcome run = RunGame();
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 1);
        ASSERT_EQ(run.err.size(), 1u) << ::testing::PrintToString(run.err);
        const std::string prefix =
            "skirmora: cannot use picture \"intro.bmp\" in " + fs::current_path().string() + ": ";
        EXPECT_EQ(run.err[0].rfind(prefix, 0), 0u) << run.err[0];
        EXPECT_GT(run.err[0].size(), prefix.size());
        EXPECT_NE(run.err[0].find(c.reason, prefix.size()), std::string::npos) << run.err[0];
        EXPECT_EQ(run.out, kIntroOnly);
    }
}

// The signals a desktop sends to end a program arrive as a closed window; no argument
// changes anything.
TEST_F(ProgramTest, EndingSignalsCloseTheIntroInOrderWhateverTheArguments)
{
    struct Case {
        int signal;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {SIGTERM, {}}, {SIGINT, {}}, {SIGTERM, {"--help"}}, {SIGTERM, {"-f", "--fullscreen", "menu.bmp"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " signal " + std::to_string(c.signal));
        Launch launch;
        launch.args = c.args;
        launch.signal = c.signal;
        const Outcome run = RunGame(launch);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, Lines{});
        EXPECT_EQ(run.out, kIntroOnly);
    }
}

}  // namespace
