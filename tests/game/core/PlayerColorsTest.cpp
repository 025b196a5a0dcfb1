/*
 * Pins the bright and dark colour numbers of players 0 to 4 and the conversion of whole numbers
 * into an EngineVector.
 */
#include "PlayerColors.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

TEST(PlayerColors, BrightAndDarkByPlayer) {
    // Red sits in the lowest byte: 0x0000FF is red, and 0x00FFFF is red plus green, which gives
    // yellow.
    EXPECT_EQ(GetPlayerColor(0), 0xC0C0C0);
    EXPECT_EQ(GetPlayerColor(1), 0x0000FF);
    EXPECT_EQ(GetPlayerColor(2), 0x00FF00);
    EXPECT_EQ(GetPlayerColor(3), 0xFF0000);
    EXPECT_EQ(GetPlayerColor(4), 0x00FFFF);
    // Dark channels are half the bright ones, rounded down: 255 gives 127 (0x7F) and 192 gives 96
    // (0x60).
    EXPECT_EQ(GetPlayerColorDark(0), 0x606060);
    EXPECT_EQ(GetPlayerColorDark(1), 0x00007F);
    EXPECT_EQ(GetPlayerColorDark(3), 0x7F0000);
    EXPECT_EQ(GetPlayerColorDark(4), 0x7F7F);
}

TEST(PlayerColors, NoColourAboveFour) {
    EXPECT_FALSE(GetPlayerColor(5).has_value());
    EXPECT_FALSE(GetPlayerColorDark(255).has_value());
    EXPECT_EQ(GetPlayerColor(5).value_or(0), 0) << "reads as black";
}

TEST(PlayerColors, MakeVectorKeepsItsNumbers) {
    const EngineVector v = MakeVector(0, 800, -800);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 800.0f);
    EXPECT_EQ(v.z, -800.0f);
    EXPECT_EQ(MakeVector(1256, 0, -100), (EngineVector{1256, 0, -100}));
}

} // namespace
} // namespace torvane
