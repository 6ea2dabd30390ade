#ifndef SKIRMORA_TESTS_SUPPORT_H
#define SKIRMORA_TESTS_SUPPORT_H

#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "SDL.h"

class CGameEngine;

// Runs the test in a fresh empty directory, the game's working directory, and removes it after.
class ScopedWorkDir {
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Previous;
    std::string m_Path;
};

// Collects what the game writes to one of the standard streams while it lives.
class CaptureStream {
public:
    explicit CaptureStream(std::ostream& stream) : m_Stream(stream), m_Saved(stream.rdbuf(m_Text.rdbuf())) {}
    ~CaptureStream() { m_Stream.rdbuf(m_Saved); }
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;
    std::string Text() const { return m_Text.str(); }
    std::vector<std::string> Lines() const;

private:
    std::ostream& m_Stream;
    std::ostringstream m_Text;
    std::streambuf* m_Saved;
};

using PixelRule = std::function<SDL_Color(int x, int y)>;

// Writes a 24-bit Windows bitmap whose pixels the rule gives.
void WriteBitmap(const std::string& file, int width, int height, const PixelRule& rule);
void WriteSolidBitmap(const std::string& file, int width, int height, SDL_Color colour);
// The six pictures the game reads, in the sizes it expects, each a plain colour with a
// magenta margin in the sprite strips.
void WriteGamePictures();

// SDL started on a 32-bit 640 x 480 screen, whatever depth the video driver would pick,
// so that tests can read back the colours they draw.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    SDL_Surface* screen = nullptr;
};

// Frame n of a test strip is painted in its own colour, so a pixel tells which frame was drawn.
SDL_Color FrameColour(int frame);

// One frame as the game's main loop runs it, with the clock moved on by frameMs.
void RunFrame(CGameEngine& game, Uint32 frameMs);
void PushKey(Uint8 type, SDLKey key);
void PushQuit();

// The colour at (x, y) of a 32-bit surface.
SDL_Color PixelAt(SDL_Surface* surface, int x, int y);
bool SameColour(SDL_Color a, SDL_Color b);

const SDL_Color kMagenta = {255, 0, 255, 0};
const SDL_Color kBlack = {0, 0, 0, 0};
const SDL_Color kWhite = {255, 255, 255, 0};

#endif
