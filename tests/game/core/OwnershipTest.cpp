/*
 * Checks how UpdateGebaeudeBesitzer derives the owners of lots 1 to 92 from the crossroads around
 * them. The tests set crossroad owners, run the update, then read Bauplaetze and the colour calls
 * caught by a RecordingObserver. One owner on all crossroads of a lot passes to the lot and
 * recolours it, neutral included; a mix leaves owner and colour as they were. The board and the
 * observer are global, so SetUp has to prepare both before a test touches them.
 */
#include "Ownership.h"
#include "BoardGeometry.h"
#include "CoreFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace torvane::test {
namespace {

class LotOwnership : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        SetBoardObserver(&window);
    }
    // Sets owners only and leaves the units alone. A neighbouring lot that shares some of these
    // crossroads turns mixed and then gets no colour call.
    static void giveCorners(int lot, uint8_t owner) {
        for (uint8_t k : GetBauplatzKreuzungen(lot))
            Kreuzungen[k].Besitzer = owner;
    }
    bool coloured(int lot, int owner) const {
        for (const auto& call : window.calls)
            if (call == RecordingObserver::Call{"farbe", lot, owner})
                return true;
        return false;
    }
    RecordingObserver window;
};

TEST_F(LotOwnership, AllNeutralBoardRecoloursEveryLotGreyInLotOrder) {
    UpdateGebaeudeBesitzer();
    ASSERT_EQ(window.calls.size(), 92u);
    for (int lot = 1; lot <= 92; ++lot)
        EXPECT_EQ(window.calls[lot - 1], (RecordingObserver::Call{"farbe", lot, 0}));
}

TEST_F(LotOwnership, LotTakesTheOwnerOfAllItsCrossroadsWithItsBuilding) {
    build(20, TypBank, 0, 2);
    giveCorners(20, 3);
    UpdateGebaeudeBesitzer();
    EXPECT_EQ(Bauplaetze[20].Besitzer, 3);
    EXPECT_EQ(Bauplaetze[20].Typ, TypBank);
    EXPECT_EQ(Bauplaetze[20].Stufe, 2);
    EXPECT_TRUE(coloured(20, 3));
}

TEST_F(LotOwnership, AllNeutralCrossroadsMakeAnOwnedLotNeutral) {
    build(30, TypSaegewerk, 2);
    UpdateGebaeudeBesitzer();
    EXPECT_EQ(Bauplaetze[30].Besitzer, 0);
    EXPECT_EQ(Bauplaetze[30].Typ, TypSaegewerk);
    EXPECT_TRUE(coloured(30, 0));
}

TEST_F(LotOwnership, MixedCrossroadsKeepOwnerAndColour) {
    build(40, TypLeer, 4);
    giveCorners(40, 1);
    // One neutral corner among those of player 1 is enough to make the lot mixed, so owner 4 keeps
    // it without holding any of its corners.
    Kreuzungen[GetBauplatzKreuzungen(40)[2]].Besitzer = 0;
    UpdateGebaeudeBesitzer();
    EXPECT_EQ(Bauplaetze[40].Besitzer, 4);
    EXPECT_FALSE(coloured(40, 0));
    EXPECT_FALSE(coloured(40, 1));
    EXPECT_FALSE(coloured(40, 4));
}

TEST_F(LotOwnership, MergedCornerLotNeedsAllFiveCrossroads) {
    for (int k : {1, 2, 21, 22})
        Kreuzungen[k].Besitzer = 2;
    // Four of the five crossroads still count as mixed, so lot 1 keeps its neutral owner until
    // crossroad 12 follows.
    UpdateGebaeudeBesitzer();
    EXPECT_EQ(Bauplaetze[1].Besitzer, 0);
    Kreuzungen[12].Besitzer = 2;
    UpdateGebaeudeBesitzer();
    EXPECT_EQ(Bauplaetze[1].Besitzer, 2);
}

TEST_F(LotOwnership, WaterLotsFollowWaterCrossroads) {
    giveCorners(77, 4);
    UpdateGebaeudeBesitzer();
    EXPECT_EQ(Bauplaetze[77].Besitzer, 4);
    EXPECT_EQ(Bauplaetze[78].Besitzer, 0);
}

TEST_F(LotOwnership, RunningAgainChangesNoOwner) {
    giveCorners(5, 1);
    Kreuzungen[5].Besitzer = 2; // shared with lot 4, whose other corners stay neutral
    UpdateGebaeudeBesitzer();
    std::vector<int> owners;
    for (int lot = 1; lot <= 92; ++lot)
        owners.push_back(Bauplaetze[lot].Besitzer);
    for (int run = 0; run < 131; ++run)
        UpdateGebaeudeBesitzer();
    for (int lot = 1; lot <= 92; ++lot)
        EXPECT_EQ(Bauplaetze[lot].Besitzer, owners[lot - 1]) << lot;
}

// The throwing call itself is not recorded: lots 1 to 8 give eight entries, mixed lot 9 gives
// none, and lot 10 throws after its owner was set.
TEST_F(LotOwnership, AFailingWindowStopsAtThatLot) {
    giveCorners(10, 1);
    giveCorners(50, 1);
    window.failAtLot = 10;
    EXPECT_THROW(UpdateGebaeudeBesitzer(), std::runtime_error);
    EXPECT_EQ(Bauplaetze[10].Besitzer, 1) << "owner set before the colour call";
    EXPECT_EQ(window.calls.size(), 8u) << "lots 1-8; lot 9 shares two corners with lot 10";
    EXPECT_EQ(Bauplaetze[50].Besitzer, 0) << "later lots not evaluated";
}

TEST_F(LotOwnership, RowZeroStaysNeutral) {
    // Crossroads count from 1; index 0 is left out here and must come through the update
    // untouched.
    for (int k = 1; k <= KreuzungCount; ++k)
        Kreuzungen[k].Besitzer = 3;
    UpdateGebaeudeBesitzer();
    EXPECT_EQ(Kreuzungen[0].Besitzer, 0);
    EXPECT_EQ(Kreuzungen[0].Einheiten, 0);
    EXPECT_EQ(Bauplaetze[92].Besitzer, 3);
}

} // namespace
} // namespace torvane::test
