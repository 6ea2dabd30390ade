/*
 * Loads small bitmaps from a scratch directory through CImageManager and checks what the manager
 * then holds: the surfaces it hands out, the reasons it keeps for failed files, and the older
 * surfaces a reload sets aside. A test writes its pictures, loads them with Init or singly with
 * LoadImage, and looks them up by name. The base fixture supplies the screen, whose depth the
 * loaded surfaces must share and onto which the transparency test draws. The surfaces stay the
 * manager's, so a pointer from GetImage is good only until Cleanup.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "imagemanager.h"
#include "support.h"

namespace {

const char* const kSpritePictures[] = {"enemyplane1.bmp", "playerplane.bmp", "bullets.bmp", "explode_7.bmp"};

class ImageManagerTest : public ScreenTest {
protected:
    // The manager is a member and outlives TearDown, so its surfaces are given back here, ahead of
    // the base fixture's own teardown. Two of the tests have already called Cleanup by then, so it
    // has to bear a second call.
    void TearDown() override
    {
        images.Cleanup();
        ScreenTest::TearDown();
    }

    ScopedWorkDir dir;
    CImageManager images;
};

TEST_F(ImageManagerTest, AnUnusableFileLeavesANullEntryWithAReasonAndTheOthersUsable)
{
    struct Case {
        const char* what;
        bool writeGarbage;
    };
    // The absent case has to run first: both rounds share one directory, and the garbage file
    // written in the second stays there.
    for (const Case c : {Case{"absent", false}, Case{"not a picture", true}}) {
        SCOPED_TRACE(c.what);
        for (const char* file : {"enemyplane1.bmp", "playerplane.bmp", "explode_7.bmp"})
            WriteSolidBitmap(file, 48, 16, {0, 200, 0, 0});
        if (c.writeGarbage)
            std::ofstream("bullets.bmp") << "this is no bitmap";

        // In the second round this also shows that Cleanup made the first round's images
        // unreachable.
        for (const char* file : kSpritePictures)
            EXPECT_EQ(images.GetImage(file), nullptr) << file << " before Init";
        images.Init();

        EXPECT_EQ(images.m_ImageMap.size(), 4u);
        EXPECT_EQ(images.GetImage("bullets.bmp"), nullptr);
        ASSERT_EQ(images.m_LoadErrors.size(), 1u);
        // Asserted before the subscript below, because subscripting a map with a missing key would
        // insert it.
        ASSERT_EQ(images.m_LoadErrors.count("bullets.bmp"), 1u);
        EXPECT_FALSE(images.m_LoadErrors["bullets.bmp"].empty());
        for (const char* file : {"enemyplane1.bmp", "playerplane.bmp", "explode_7.bmp"}) {
            SCOPED_TRACE(file);
            SDL_Surface* image = images.GetImage(file);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->w, 48);
            EXPECT_EQ(image->h, 16);
            EXPECT_EQ(image->format->BitsPerPixel, screen->format->BitsPerPixel);
            EXPECT_TRUE(image->flags & SDL_SRCCOLORKEY);
        }
        images.Cleanup();
    }
}

TEST_F(ImageManagerTest, LooksUpOnlyTheExactNamesItLoaded)
{
    for (const char* file : kSpritePictures)
        WriteSolidBitmap(file, 8, 8, {0, 200, 0, 0});
    images.Init();

    EXPECT_NE(images.GetImage("bullets.bmp"), nullptr);
    EXPECT_EQ(images.GetImage("bullets.bmp"), images.GetImage("bullets.bmp"));
    for (const char* name : {"Bullets.bmp", "BULLETS.BMP", "intro.bmp", ""})
        EXPECT_EQ(images.GetImage(name), nullptr) << '"' << name << '"';
    // A lookup of an unknown name adds no entry.
    EXPECT_EQ(images.m_ImageMap.size(), 4u);
}

TEST_F(ImageManagerTest, LoadingANameAgainReplacesItsEntryWithTheNewerImage)
{
    const SDL_Color yellow = {255, 255, 0, 0};
    WriteSolidBitmap("bullets.bmp", 8, 8, yellow);
    images.LoadImage("bullets.bmp");
    SDL_Surface* older = images.GetImage("bullets.bmp");
    ASSERT_NE(older, nullptr);

    const SDL_Color blue = {0, 0, 255, 0};
    WriteSolidBitmap("bullets.bmp", 8, 8, blue);
    images.LoadImage("bullets.bmp");

    EXPECT_EQ(images.m_ImageMap.size(), 1u);
    SDL_Surface* newer = images.GetImage("bullets.bmp");
    ASSERT_NE(newer, nullptr);
    // The older surface is still allocated, so the new one cannot have been given its address.
    EXPECT_NE(newer, older);
    EXPECT_TRUE(SameColour(PixelAt(newer, 3, 3), blue));
    // Sprites made before the reload still draw from the older image, so it stays intact
    // until Cleanup frees it.
    EXPECT_TRUE(SameColour(PixelAt(older, 3, 3), yellow));
    EXPECT_EQ(images.m_Replaced.size(), 1u);
    images.Cleanup();
    EXPECT_TRUE(images.m_Replaced.empty());
}

TEST_F(ImageManagerTest, AFileThatReturnsIsLoadedAgainAndLosesItsReason)
{
    images.LoadImage("bullets.bmp");
    EXPECT_EQ(images.GetImage("bullets.bmp"), nullptr);
    EXPECT_EQ(images.m_LoadErrors.count("bullets.bmp"), 1u);

    WriteSolidBitmap("bullets.bmp", 8, 8, {255, 255, 0, 0});
    images.LoadImage("bullets.bmp");
    EXPECT_NE(images.GetImage("bullets.bmp"), nullptr);
    EXPECT_EQ(images.m_LoadErrors.count("bullets.bmp"), 0u);
    // The null entry left by the failed load is overwritten, not joined by a second one.
    EXPECT_EQ(images.m_ImageMap.size(), 1u);
}

TEST_F(ImageManagerTest, OnlyExactMagentaIsTransparent)
{
    // The three middle colours each miss magenta by one step in a single channel, so a key matched
    // with any tolerance would make one of them vanish.
    const SDL_Color columns[] = {kMagenta, {254, 0, 255, 0}, {255, 1, 255, 0}, {255, 0, 254, 0}, kWhite};
    const int count = sizeof columns / sizeof columns[0];
    const int columnWidth = 4;
    WriteBitmap("bullets.bmp", count * columnWidth, 4, [&](int x, int) { return columns[x / columnWidth]; });
    images.LoadImage("bullets.bmp");
    SDL_Surface* image = images.GetImage("bullets.bmp");
    ASSERT_NE(image, nullptr);

    const SDL_Color background = {0, 0, 80, 0};
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, background.r, background.g, background.b));
    SDL_Rect where = {10, 20, 0, 0};
    SDL_BlitSurface(image, nullptr, screen, &where);

    for (int i = 0; i < count; ++i) {
        const SDL_Color expected = i == 0 ? background : columns[i];
        // Reads one pixel inside the column: for i = 2, x is 10 + 2 * 4 + 1 = 19, in the column
        // covering 18 to 21.
        const SDL_Color seen = PixelAt(screen, 10 + i * columnWidth + 1, 21);
        EXPECT_TRUE(SameColour(seen, expected))
            << "column " << i << " shows (" << int(seen.r) << ", " << int(seen.g) << ", " << int(seen.b) << ")";
    }
}

}  // namespace
