#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

extern char** environ;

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
    Lines out, err;
};

// How the game is started: the changes to the test's own environment ("NAME=value" sets,
// a bare "NAME" removes), the arguments, and a signal to send once the intro is up.
struct Launch {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy"};
    std::vector<std::string> args;
    int signal = 0;
    // Standard error joins standard output on one pipe, so the order of the two shows.
    bool oneStream = false;
};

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

std::vector<std::string> Environment(const std::vector<std::string>& changes)
{
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = nameOf(*entry);
        bool changed = false;
        for (const std::string& change : changes)
            changed = changed || nameOf(change) == name;
        if (!changed)
            env.push_back(*entry);
    }
    for (const std::string& change : changes)
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    return env;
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
    std::vector<std::string> argStrings = launch.args;
    std::vector<char*> argv = {program.data()};
    for (std::string& arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    Outcome outcome;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "cannot make pipes";
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, launch.oneStream ? outPipe[1] : errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
        return outcome;
    }

    std::string outText, errText;
    bool signalled = false;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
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
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (launch.signal != 0 && !signalled && outText.find("CIntroState Init\n") != std::string::npos) {
            kill(pid, launch.signal);
            signalled = true;
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);

    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    outcome.outText = outText;
    outcome.out = SplitLines(outText);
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

// Nothing to show the game on: no X display, no Wayland socket, no driver asked for. The
// classic SDL 1.2 falls back to drawing into the terminal, SDL 1.2 over SDL2 to a hidden
// screen; a build with neither fallback cannot start video at all.
std::vector<std::string> NoDisplay(const ScopedWorkDir& dir)
{
    const std::string runtime = dir.Path() + "/runtime";
    fs::create_directory(runtime);
    return {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + runtime};
}

const char* const kNoDisplay = "skirmora: no display to show the game on: ";
const char* const kNoVideo = "skirmora: cannot start the video system: ";

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

TEST_F(ProgramTest, WithNoDisplayItSaysWhatToSetAndEndsAtOnce)
{
    Launch launch;
    launch.env = NoDisplay(dir);
    const Outcome run = RunGame(launch);
    ASSERT_FALSE(run.timedOut) << "it ran on with no display";
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.err.size(), 1u) << ::testing::PrintToString(run.err);
    const std::string& line = run.err[0];
    std::printf("with no display: %s\n", line.c_str());
    if (StartsWith(line, kNoDisplay)) {
        EXPECT_NE(line.find("set DISPLAY"), std::string::npos) << line;
        EXPECT_NE(line.find("SDL_VIDEODRIVER="), std::string::npos) << line;
    } else {
        EXPECT_TRUE(StartsWith(line, kNoVideo)) << line;
    }
    for (const std::string& progress : run.out)
        EXPECT_EQ(progress.find("Init"), std::string::npos) << progress;
    // A text driver sets the terminal up and back; it must not get to draw.
    EXPECT_LT(run.outText.size(), 2048u);

    // On the terminal both streams meet: the line must come after a text driver has given the
    // screen back, or the terminal's restored screen hides it.
    launch.oneStream = true;
    const Outcome joined = RunGame(launch);
    ASSERT_FALSE(joined.timedOut);
    const size_t at = joined.outText.find(line);
    ASSERT_NE(at, std::string::npos) << joined.outText;
    EXPECT_EQ(joined.outText.substr(at + line.size()), "\nCGameEngine Cleanup\n");
}

TEST_F(ProgramTest, AWindowlessDriverAskedForIsHonouredWithoutADisplay)
{
    Launch launch;
    launch.env = NoDisplay(dir);
    launch.env.push_back("SDL_VIDEODRIVER=dummy");
    launch.signal = SIGTERM;
    const Outcome run = RunGame(launch);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, Lines{});
    EXPECT_EQ(run.out, kIntroOnly);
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
