#include <gtest/gtest.h>

#include "gameengine.h"

TEST(Placeholder, Builds) { CGameEngine game; EXPECT_FALSE(game.Running()); }
