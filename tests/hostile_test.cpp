#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "SDL.h"

#include "imagemanager.h"
#include "picture.h"
#include "sprite.h"
#include "support.h"
#include "window.h"

namespace {

// Pictures the fuzzer found that once brought the game down, kept byte for byte.
struct Hostile {
    const char* what;
    std::vector<unsigned char> bytes;
};

// Shown by what it is, not by its bytes and pointers, so that the tests' names stay the same
// from build to build and can be picked with ctest -R.
void PrintTo(const Hostile& hostile, std::ostream* out)
{
    *out << hostile.what;
}

const Hostile kFound[] = {
    // SDL_image reads it as a 1-bit picture with no colour table, and converting that
    // for the screen read through a null palette.
    {"a paletted picture without its colour table",
     {0x42, 0x4d, 0x46, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x30,
      0x00, 0x20, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x08, 0x00, 0x00, 0xaa, 0x55}},
    // Its size overflows SDL's arithmetic, so the pixel buffer cannot be had at all.
    {"a picture too large for any buffer",
     {0x42, 0x4d, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x08,
      0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x28, 0xff, 0xff, 0xff, 0x67, 0x20, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x55, 0xaa, 0x55}},
    // A top-down height of -2^31 has no positive counterpart, and SDL_image kept it as the
    // surface's height; the first blit of the plane read far outside the pixels.
    {"a picture of negative height",
     {0x42, 0x4d, 0x46, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x31, 0x01, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00,
      0x30, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00, 0x28,
      0x00, 0x30, 0x00, 0x20, 0x00, 0x00, 0x00}},
    // A depth of 65312 bits: SDL_image made a 32-bit surface that claims 228 bytes a pixel
    // and rows of 0 bytes, and the conversion read past its pixels.
    {"a picture whose pixel layout contradicts itself",
     {0x42, 0x4d, 0x46, 0x00, 0x00, 0x3d, 0x00, 0x00, 0x00, 0x08, 0x7a, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00,
      0x00, 0x00, 0x28, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xff, 0xff, 0x42, 0x4d, 0x46,
      0x00, 0x00, 0x00, 0x20, 0xff, 0xff, 0x55, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x30, 0x30, 0x30,
      0x55, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x55}},
    // Read by SDL's own loader too, as the title and pause screens were: 0 bits a pixel,
    // 224 bytes a pixel, height -2^31; drawing the title read far outside its pixels.
    {"a title picture of negative height and no depth",
     {0x42, 0x4d, 0x46, 0x00, 0x00, 0x00, 0xfe, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00,
      0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xff, 0xff, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00,
      0xff, 0x01, 0x03, 0x00, 0x00, 0x20, 0xff, 0x00, 0x06}},
};

class HostilePictureTest : public ::testing::TestWithParam<Hostile> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        FILE* out = std::fopen(kFile, "wb");
        ASSERT_NE(out, nullptr);
        const std::vector<unsigned char>& bytes = GetParam().bytes;
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        ASSERT_EQ(std::fclose(out), 0);
    }
    void TearDown() override { SDL_Quit(); }

    // The conversion takes other paths for a paletted screen and a desktop's true colour one.
    bool OpenScreen(int depth)
    {
        screen = SDL_SetVideoMode(kWindowWidth, kWindowHeight, depth, 0);
        return screen != nullptr;
    }
    static constexpr int kDepths[] = {8, 32};

    static constexpr const char* kFile = "playerplane.bmp";
    ScopedWorkDir dir;
    SDL_Surface* screen = nullptr;
};

// Either the picture is unusable and the player is told why, or it is a picture and draws.
TEST_P(HostilePictureTest, AsASpriteIsRefusedWithAReasonOrDraws)
{
    for (const int depth : kDepths) {
        SCOPED_TRACE(depth);
        ASSERT_TRUE(OpenScreen(depth)) << SDL_GetError();
        CImageManager images;
        images.LoadImage(kFile);
        SDL_Surface* image = images.GetImage(kFile);
        if (image == nullptr) {
            EXPECT_FALSE(images.m_LoadErrors[kFile].empty());
        } else if (image->w >= 1) {
            CSprite sprite(image, 10.0f, 10.0f, 0, 1);
            sprite.Update(16);
            sprite.Draw(screen);
        }
        images.Cleanup();
    }
}

TEST_P(HostilePictureTest, AsTheTitleOrPauseScreenIsRefusedWithTheOneLineOrShown)
{
    for (const int depth : kDepths) {
        SCOPED_TRACE(depth);
        ASSERT_TRUE(OpenScreen(depth)) << SDL_GetError();
        CaptureStream errors(std::cerr);
        SDL_Surface* picture = LoadScreenPicture(kFile);
        if (picture == nullptr) {
            ASSERT_EQ(errors.Lines().size(), 1u);
            EXPECT_EQ(errors.Lines()[0].rfind("skirmora: cannot use picture \"playerplane.bmp\" in ", 0), 0u);
        } else {
            EXPECT_EQ(SDL_BlitSurface(picture, nullptr, screen, nullptr), 0);
            SDL_FreeSurface(picture);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FoundByFuzzing, HostilePictureTest, ::testing::ValuesIn(kFound),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.what))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

}  // namespace
