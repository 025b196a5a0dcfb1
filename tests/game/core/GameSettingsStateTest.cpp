/*
 * Checks the settings of a game and the per-player state in memory. The settings tests first put
 * known captions into the shared language object, because resources are chosen by caption text.
 * Players are addressed by numbers from 1 to 4, and other numbers throw, whereas an unknown map
 * number or caption is tolerated.
 */
#include "Shared.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class GameSettingsTest : public testing::Test {
protected:
    // Language() is shared and outlives the test, so the captions are set again before each one.
    // The settings object is new for every test.
    void SetUp() override {
        auto& language = torvane::Language();
        language.L_MPLAYER_LESS = "Few";
        language.L_MPLAYER_NORMAL = "Normal";
        language.L_MPLAYER_MANY = "Many";
    }
    torvane::clsGameSettings settings;
};

TEST_F(GameSettingsTest, StartsEmptyWithNoInternetHost) {
    EXPECT_EQ(settings.InetMainServer, "");
    EXPECT_EQ(settings.GetGeld(), 0);
    EXPECT_EQ(settings.TexQuali, "");
}

// The match is case-sensitive, so "normal" changes nothing. A recognised caption replaces the
// amounts instead of adding to them, and an unknown one leaves the last choice in place.
TEST_F(GameSettingsTest, ResourcesFollowTheLastRecognisedOption) {
    settings.SetRessourcen("normal");
    EXPECT_EQ(settings.GetGeld(), 0);
    settings.SetRessourcen("Few");
    settings.SetRessourcen("Many");
    EXPECT_EQ(settings.GetGeld(), 9000);
    EXPECT_EQ(settings.GetEnergie(), 5000);
    EXPECT_EQ(settings.GetHolz(), 5000);
    EXPECT_EQ(settings.GetNahrung(), 5000);
    EXPECT_EQ(settings.GetAktien(), 6000);
    settings.SetRessourcen("Normal");
    EXPECT_EQ(settings.GetGeld(), 3000);
    EXPECT_EQ(settings.GetAktien(), 5000);
    settings.SetRessourcen("unknown");
    EXPECT_EQ(settings.GetGeld(), 3000);
}

TEST_F(GameSettingsTest, MapNames) {
    EXPECT_EQ(settings.GetMapName(1), "Tropical Island");
    EXPECT_EQ(settings.GetMapName(3), "Snowy Hills");
    EXPECT_EQ(settings.GetMapName(4), "Glass City");
    EXPECT_EQ(settings.GetMapName(0), "");
    EXPECT_EQ(settings.GetMapName(5), "");
}

// The numbered access returns a reference to the named field, so assigning through it changes
// Player3_Name itself.
TEST_F(GameSettingsTest, PlayersByNumber) {
    settings.PlayerName(3) = "Cleo";
    settings.PlayerType(4) = 2;
    EXPECT_EQ(settings.Player3_Name, "Cleo");
    EXPECT_EQ(settings.Player4_PlayerType, 2);
    EXPECT_THROW(settings.PlayerName(0), std::out_of_range);
    EXPECT_THROW(settings.PlayerAvatarPath(5), std::out_of_range);
}

TEST(GameStateTest, StagesAndCreditPerPlayer) {
    torvane::clsGameState state;
    for (uint8_t player = 1; player <= 4; ++player) {
        EXPECT_EQ(state.GetWinPart(player), 0);
        EXPECT_EQ(state.GetKredit(player), 0);
    }
    state.SetKredit(2, 1500);
    state.SetWinPart(3, 4);
    EXPECT_EQ(state.GetKredit(2), 1500);
    EXPECT_EQ(state.GetKredit(1), 0);
    EXPECT_EQ(state.GetWinPart(3), 4);
    EXPECT_THROW(state.SetWinPart(5, 1), std::out_of_range);
    EXPECT_THROW(state.GetKredit(0), std::out_of_range);
    EXPECT_THROW(state.GetKredit(-1), std::out_of_range);
    // The refused call for player 5 must not have pushed another player's stage out of range.
    for (uint8_t player = 1; player <= 4; ++player)
        EXPECT_LE(state.GetWinPart(player), 4);
}

} // namespace
