/*
 * Runs the whole game on a chosen picture file and reports whether it was shown or refused. Place
 * writes the file, then Shown or ExpectRefused starts the state that uses it, runs frames, and
 * finishes the run so that another can follow. Title and pause pictures are judged on the game's
 * screen, while other roles are taken as sprites and fetched from play's image manager. Captured
 * error lines pile up across runs, so both methods count them first and look only at what was
 * added.
 */
#include "pictureroles.h"

#include <fstream>

#include "introstate.h"
#include "playprobe.h"

namespace {
// Enough frames for the intro's black cover to be gone; with fewer, the title's pixels would come
// back darkened.
const int kFadeFrames = 255;

// Pixels come row by row from the top left, so (x, y) is at index y * width + x: with width 4, (1,
// 2) is at 9.
std::vector<SDL_Color> Corner(SDL_Surface* surface, int width, int height)
{
    std::vector<SDL_Color> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(PixelAt(surface, x, y));
    return pixels;
}

std::vector<Uint8> ScreenBytes(SDL_Surface* screen)
{
    const Uint8* pixels = static_cast<const Uint8*>(screen->pixels);
    return {pixels, pixels + screen->pitch * screen->h};
}
}  // namespace

void PictureRoleTest::Place(const PictureRole& role, const Bytes& bytes)
{
    // Must come before the write below, or it would put the ordinary picture back over the bytes
    // under test.
    WriteGamePictures();
    std::ofstream out(role.file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << role.file;
}

std::vector<SDL_Color> PictureRoleTest::Shown(const PictureRole& role, int width, int height)
{
    const size_t errorsBefore = err.Lines().size();
    std::vector<SDL_Color> shown;
    if (role.role == Role::kTitle) {
        Start(CIntroState::Instance());
        for (int frame = 0; frame < kFadeFrames; ++frame)
            Frame();
        if (game.Running())
            shown = Corner(game.screen, width, height);
    } else {
        Start(CPlayState::Instance());
        Frame();
        if (role.role == Role::kPause) {
            Press(SDLK_m);
            Frame();
            // A refused pause picture leaves the game running with play still on the screen, so
            // only a new error line tells the two outcomes apart.
            if (err.Lines().size() == errorsBefore)
                shown = Corner(game.screen, width, height);
        } else if (SDL_Surface* image = PlayStateProbe::Images().GetImage(role.file); game.Running() && image) {
            // Drawing over a plain backdrop lets transparent pixels show as kBackdrop. The image
            // remains the manager's; only the canvas is freed here.
            SDL_Surface* canvas = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xff0000, 0xff00, 0xff, 0);
            SDL_FillRect(canvas, nullptr, SDL_MapRGB(canvas->format, kBackdrop.r, kBackdrop.g, kBackdrop.b));
            SDL_BlitSurface(image, nullptr, canvas, nullptr);
            shown = Corner(canvas, width, height);
            SDL_FreeSurface(canvas);
        }
    }
    if (shown.empty()) {
        const std::vector<std::string> errors = err.Lines();
        ADD_FAILURE() << role.file << " was not shown: "
                      << (errors.size() > errorsBefore ? errors.back() : std::string("no reason given"));
    }
    Finish();
    return shown;
}

void PictureRoleTest::ExpectRefused(const PictureRole& role, const std::string& reason)
{
    const size_t errorsBefore = err.Lines().size();
    bool keptPlay = true;
    if (role.role == Role::kTitle) {
        Start(CIntroState::Instance());
        Frame();
    } else {
        Start(CPlayState::Instance());
        Frame();
        if (role.role == Role::kPause) {
            const std::vector<Uint8> lastPlayFrame = ScreenBytes(game.screen);
            Press(SDLK_m);
            Frame();
            // A second menu frame, so that drawing over play later than the opening frame is
            // caught too.
            Frame();
            keptPlay = ScreenBytes(game.screen) == lastPlayFrame;
        }
    }
    const std::vector<std::string> errors = err.Lines();
    const std::vector<std::string> lines(errors.begin() + static_cast<long>(errorsBefore), errors.end());
    if (role.role == Role::kPause) {
        EXPECT_TRUE(game.Running());
        EXPECT_TRUE(keptPlay) << "the pause screen drew over play";
    } else {
        EXPECT_FALSE(game.Running());
        EXPECT_EQ(game.ExitStatus(), 1);
    }
    // Comes before the ASSERT, which returns at once on failure and would leave the engine
    // running.
    Finish();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    const std::string prefix =
        std::string("skirmora: cannot use picture \"") + role.file + "\" in " + dir.Path() + ": ";
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    // The search starts after the prefix, so a file or directory name cannot pass for the reason.
    EXPECT_NE(lines[0].find(reason, prefix.size()), std::string::npos) << lines[0];
}
