#ifndef SKIRMORA_TESTS_GAMEFIXTURE_H
#define SKIRMORA_TESTS_GAMEFIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "freshqueue.h"
#include "gameengine.h"
#include "playprobe.h"
#include "support.h"
#include "window.h"

// The game's engine on a 32-bit dummy screen, in a fresh directory with the game's pictures,
// both standard streams captured. The states are singletons that outlive a test, so the
// fixture lets go of every held play key and cleans the engine up when the test ends.
class GameFixture : public ::testing::Test {
protected:
    void SetUp() override { WriteGamePictures(); }
    void TearDown() override { Finish(); }

    void Start(CGameState* first, int bpp = 32)
    {
        game.Init("Skirmora test", kWindowWidth, kWindowHeight, bpp, false);
        m_Started = true;
        ASSERT_TRUE(game.Running());
        if (bpp != 0) {
            ASSERT_EQ(game.screen->format->BitsPerPixel, bpp);
        }
        LetGoOfTheWindowsOwnEvents();
        game.ChangeState(first);
    }

    // Ends the run as the main loop does, after freeing the play keys a test left held.
    void Finish()
    {
        if (!m_Started)
            return;
        m_Started = false;
        if (PlayIsSetUp()) {
            SDL_Event stale;
            while (SDL_PollEvent(&stale)) {
            }
            for (SDLKey key : {SDLK_SPACE, SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT}) {
                PushKey(SDL_KEYUP, key);
                PlayStateProbe::State().HandleEvents(&game);
            }
        }
        game.Cleanup();
    }

    bool PlayIsSetUp() const
    {
        const std::vector<std::string> lines = out.Lines();
        return std::count(lines.begin(), lines.end(), "CPlayState Init") >
               std::count(lines.begin(), lines.end(), "CPlayState Cleanup");
    }

    void Frame(Uint32 ms = 10) { RunFrame(game, ms); }
    void Press(SDLKey key) { PushKey(SDL_KEYDOWN, key); }
    void Release(SDLKey key) { PushKey(SDL_KEYUP, key); }
    SDL_Color Pixel(int x, int y) { return PixelAt(game.screen, x, y); }
    // The progress lines printed since the given number of lines.
    std::vector<std::string> LinesAfter(size_t skipped) const
    {
        const std::vector<std::string> lines = out.Lines();
        return {lines.begin() + static_cast<long>(std::min(skipped, lines.size())), lines.end()};
    }

    ScopedWorkDir dir;
    CaptureStream out{std::cout};
    CaptureStream err{std::cerr};
    CGameEngine game;

private:
    bool m_Started = false;
};

#endif
