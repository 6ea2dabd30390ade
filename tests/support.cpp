/*
 * Gives the tests a private directory, small bitmaps, an SDL screen with a known pixel layout, and
 * ways to queue input and read pixels back. ScopedWorkDir changes the working directory of the
 * whole process, so the bare file names passed to WriteBitmap land in its temporary directory
 * while it lives. WriteGamePictures builds its set through WriteBitmap and WriteSolidBitmap.
 * PixelAt assumes four bytes per pixel, which ScreenTest::SetUp asks for and checks before a test
 * body runs.
 */
#include "support.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "gameengine.h"

namespace fs = std::filesystem;

ScopedWorkDir::ScopedWorkDir() : m_Previous(fs::current_path().string())
{
    // mkdtemp replaces the six X characters in place, so it needs a writable string; the length
    // stays the same and the string can be used as the path afterwards.
    std::string pattern = (fs::temp_directory_path() / "skirmora-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a test directory");
    m_Path = pattern;
    fs::current_path(m_Path);
}

ScopedWorkDir::~ScopedWorkDir()
{
    // The error_code overloads report failure without throwing, because an exception leaving a
    // destructor would end the test program. The old directory is restored first, since some
    // systems refuse to remove the current one.
    std::error_code ignored;
    fs::current_path(m_Previous, ignored);
    fs::remove_all(m_Path, ignored);
}

std::vector<std::string> CaptureStream::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(m_Text.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void WriteBitmap(const std::string& file, int width, int height, const PixelRule& rule)
{
    SDL_Surface* surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 24, 0xff0000, 0x00ff00, 0x0000ff, 0);
    if (surface == nullptr)
        throw std::runtime_error("cannot make a test picture");
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const SDL_Color c = rule(x, y);
            // Rows are found through the pitch because SDL may pad them: a row of 3-byte pixels
            // can take more than width * 3 bytes.
            Uint8* pixel = static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 3;
            const Uint32 value = SDL_MapRGB(surface->format, c.r, c.g, c.b);
            pixel[0] = static_cast<Uint8>(value);
            pixel[1] = static_cast<Uint8>(value >> 8);
            pixel[2] = static_cast<Uint8>(value >> 16);
        }
    }
    // The result is kept so that the surface is freed before a failed save throws.
    const int saved = SDL_SaveBMP(surface, file.c_str());
    SDL_FreeSurface(surface);
    if (saved != 0)
        throw std::runtime_error("cannot write " + file);
}

void WriteSolidBitmap(const std::string& file, int width, int height, SDL_Color colour)
{
    WriteBitmap(file, width, height, [colour](int, int) { return colour; });
}

void WriteGamePictures()
{
    WriteSolidBitmap("intro.bmp", 640, 480, {200, 100, 50, 0});
    WriteSolidBitmap("menu.bmp", 640, 480, {50, 100, 200, 0});
    // A one-pixel magenta border around each frame shows that the key colour stays unseen.
    const auto framed = [](int frameWidth, SDL_Color body) {
        return [frameWidth, body](int x, int y) {
            const int column = x % frameWidth;
            const bool border = column == 0 || column == frameWidth - 1 || y == 0;
            return border ? kMagenta : body;
        };
    };
    WriteBitmap("playerplane.bmp", 192, 64, framed(64, {0, 200, 0, 0}));
    WriteBitmap("enemyplane1.bmp", 64, 64, framed(64, {200, 0, 0, 0}));
    WriteSolidBitmap("bullets.bmp", 8, 14, {255, 255, 0, 0});
    WriteBitmap("explode_7.bmp", 1024, 64, framed(64, {255, 128, 0, 0}));
}

void ScreenTest::SetUp()
{
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs
    // and shuts SDL down.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    screen = SDL_SetVideoMode(640, 480, 32, 0);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    ASSERT_EQ(screen->format->BitsPerPixel, 32);
}

void ScreenTest::TearDown()
{
    SDL_Quit();
}

SDL_Color FrameColour(int frame)
{
    // Frame 0 gives red 10 and frame 16 gives 250; frame 17 would be 265 and wrap to 9, so strips
    // must stay below that.
    return {static_cast<Uint8>(10 + 15 * frame), 200, 0, 0};
}

void RunFrame(CGameEngine& game, Uint32 frameMs)
{
    game.StartFrame(game.time + frameMs);
    game.HandleEvents();
    game.Update();
    game.Draw();
}

void PushKey(Uint8 type, SDLKey key)
{
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

void PushQuit()
{
    SDL_Event event = {};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

SDL_Color PixelAt(SDL_Surface* surface, int x, int y)
{
    const Uint32 value =
        *reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 4);
    SDL_Color colour = {0, 0, 0, 0};
    SDL_GetRGB(value, surface->format, &colour.r, &colour.g, &colour.b);
    return colour;
}

bool SameColour(SDL_Color a, SDL_Color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
