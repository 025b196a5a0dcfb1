/*
 * Checks the points where the game rules reach services that other code registers. With nothing
 * registered, reads give 0 or a null pointer and writes do nothing. The recorders register
 * themselves when constructed and put the previous service back when destroyed, so their scope
 * decides who receives a call.
 */
#include "Board.h"
#include "NewGame.h"
#include "SeamRecorders.h"
#include "Shared.h"

#include <gtest/gtest.h>

using namespace torvane;

TEST(Seams, SilentWhileNothingIsRegistered) {
    EXPECT_EQ(GetPlayerStocks(), nullptr);
    EXPECT_EQ(ReadStock(1, StockLabel::GELD), 0);
    WriteStock(1, StockLabel::GELD, 5); // nothing to write to, nothing happens
    HideBuildingPanels();
    EXPECT_EQ(GetViewServices(), nullptr);
    EXPECT_EQ(GetLobbyServices(), nullptr);
    EXPECT_EQ(GetGameLifecycle(), nullptr);
}

TEST(Seams, RecordersRegisterForTheirLifetimeAndRestoreThePreviousOne) {
    test::PanelRecorder outer;
    {
        test::PanelRecorder inner;
        EXPECT_EQ(GetPanelServices(), &inner);
        // Hiding the panels makes four calls, and they go to the innermost recorder only; outer
        // must stay empty.
        HideBuildingPanels();
        EXPECT_EQ(inner.calls.size(), 4u);
    }
    EXPECT_EQ(GetPanelServices(), &outer);
    EXPECT_TRUE(outer.calls.empty());
}

TEST(Seams, StocksReadAndWriteThroughTheRegisteredStore) {
    test::PlainPlayerStocks stocks;
    WriteStock(3, StockLabel::HOLZ, 1234);
    EXPECT_EQ(ReadStock(3, StockLabel::HOLZ), 1234);
    EXPECT_EQ(ReadStock(2, StockLabel::HOLZ), 0);
}

TEST(Seams, ViewRecorderAppliesTheBoardEffectsOfBuildAndUpgrade) {
    test::ViewRecorder view(true);
    Bauplaetze[42] = Bauplatz{};
    Bauplaetze[42].Stufe = 1;
    view.CreateBuilding(42, "börse");
    EXPECT_EQ(Bauplaetze[42].Typ, TypBoerse);
    EXPECT_EQ(Bauplaetze[42].Zustand, 2);
    EXPECT_EQ(Bauplaetze[42].Gebaeudename, Language().L_BUILD_BOERSE);
    view.UpgradeBuilding(42, 1);
    EXPECT_EQ(Bauplaetze[42].Stufe, 2);
    GameState().SetWinPart(2, 3);
    // Lot number 255 stands for no lot: the call raises the win part of player 2 instead, from 3
    // to 4, and the second call leaves it at 4.
    view.UpgradeBuilding(255, 2);
    view.UpgradeBuilding(255, 2);
    EXPECT_EQ(GameState().GetWinPart(2), 4); // stage 4 is the last
    // These tests have no fixture to reset the global board, so the lot is put back by hand.
    Bauplaetze[42] = Bauplatz{};
}
