/*
 * Checks the turn-by-turn movement of player share values and company prices against results
 * worked out by hand. A player's move is 1.5 times floor(score + x), rounded half to even, where
 * the score comes from crossroads and lots and x = 200 r - 100 from one random draw. Company
 * prices move by the random draw alone. Scripted draws replace the random source, which makes each
 * result exact. Histories hold 16 entries, and a turn builds on the entry before it, so tests must
 * fill that entry first.
 */
#include "Shares.h"
#include "CoreFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace torvane::test {
namespace {

// r = 0.5 makes the random part x exactly 0.
constexpr float Even = 0.5f;

class ShareValues : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        // Clears the lots so that only those a test hands out add to the scores.
        emptyAllLots();
        for (int player = 1; player <= 4; ++player)
            ShareHistory(player, 0) = 5000;
        for (int company = 1; company <= 3; ++company)
            CompanyPriceHistory(company, 0) = 5000;
    }
    // Runs update (of the share values or the company prices) for turn with the given
    // draws; returns how many were drawn.
    static int run(void (*update)(), std::vector<float> draws, int turn) {
        // Declared before the scope object, so it is destroyed after it and outlives its use as
        // the random source.
        SequenceRandom random(draws);
        ScopedRandomSource use(random);
        GameState().currentTurn = static_cast<int16_t>(turn);
        update();
        return random.drawn;
    }
    // Moves of turn t (>= 2) with the given draws, from entry t - 1 = 5000.
    std::vector<int> moves(std::vector<float> draws, int turn = 2) {
        // Resets the starting entry on each call, so several calls in one test do not build on
        // each other.
        for (int player = 1; player <= 4; ++player)
            ShareHistory(player, turn - 1) = 5000;
        // One draw per player, absent ones included; the draws are used in player order.
        EXPECT_EQ(run(UpdateShareValues, draws, turn), 4);
        std::vector<int> result;
        for (int player = 1; player <= 4; ++player)
            result.push_back(ShareHistory(player, turn) - 5000);
        return result;
    }
    // Player 1: 10 crossroads and 4 empty lots; player 2: 5 crossroads, 2 of them with 3 units.
    static void twoPlayerBoard() {
        for (int k = 1; k <= 10; ++k)
            Kreuzungen[k].Besitzer = 1;
        // Crossroads 50 and 51 get 3 units and count as strong, adding 2 x 2 = 4 to the score of
        // player 2 and taking 4 from the others.
        for (int k = 50; k < 55; ++k)
            Kreuzungen[k] = {2, static_cast<uint8_t>(k < 52 ? 3 : 1), true};
        // A level-1 lot is worth 3 points with two players, so these four bring 12.
        for (int lot : {2, 3, 4, 5})
            Bauplaetze[lot].Besitzer = 1;
    }
};

TEST_F(ShareValues, TwoPlayerScoresWorkedOutByHand) {
    twoPlayerBoard();
    // Scores: player 1 10 - 5 - 4 + 12 = 13; player 2 5 + 4 - 10 - 12 = -13; the absent
    // players 3 and 4 only lose: -15 - 4 - 12 = -31.
    EXPECT_EQ(moves({Even, Even, Even, Even}), (std::vector<int>{20, -20, -46, -46}));
    // x = -50: floor(13 - 50) = -37, 1.5 x -37 = -55.5 goes to -56.
    EXPECT_EQ(moves({0.25f, Even, Even, Even})[0], -56);
    // x = 0.78125 - 100: floor(13 - 99.21875) = -87, 1.5 x -87 = -130.5 goes to -130.
    EXPECT_EQ(moves({1.0f / 256, Even, Even, Even})[0], -130);
    // x just below 100: floor(13 + 99.99...) = 112, 168.
    EXPECT_EQ(moves({0.99999994f, Even, Even, Even})[0], 168);
}

// The dealer adds 100 points at level 2 and 50 at level 1, before the factor 1.5. Adding 150 keeps
// a number even or odd, so halves round the same way: 19.5 goes to 20 and 169.5 to 170. Adding 75
// flips that: 19.5 goes to 20 but 94.5 to 94, a difference of 74.
TEST_F(ShareValues, CarDealerLevelTwoAddsExactlyOneHundredFifty) {
    twoPlayerBoard();
    for (float r : {0.3f, 0.31f, 0.77f}) {
        for (uint8_t stufe : {1, 2}) {
            build(20, TypLeer, 1, stufe);
            const int without = moves({r, Even, Even, Even})[0];
            build(20, TypAutohaus, 1, stufe);
            const int with = moves({r, Even, Even, Even})[0];
            if (stufe == 2)
                EXPECT_EQ(with, without + 150) << r;
            else
                EXPECT_NEAR(with, without + 75, 1) << r << ": 74, 75 or 76 by the rounding";
        }
    }
}

struct WeightCase {
    int player3, player4;
    int move; // of player 1 owning one crossroads and one level-2 lot, x = 0
};

void PrintTo(const WeightCase& c, std::ostream* os) {
    *os << "player types " << c.player3 << " and " << c.player4;
}

class ShareWeights : public ShareValues, public testing::WithParamInterface<WeightCase> {};

TEST_P(ShareWeights, DependOnWhoTakesPart) {
    GameSettings().Player3_PlayerType = GetParam().player3;
    GameSettings().Player4_PlayerType = GetParam().player4;
    Kreuzungen[48].Besitzer = 1;
    Bauplaetze[30].Besitzer = 1;
    Bauplaetze[30].Stufe = 2;
    EXPECT_EQ(moves({Even, Even, Even, Even})[0], GetParam().move);
}

// In these cases player 3 taking part adds 1 to the crossroad and 3 to the level-2 lot, player 4
// adds 2 and 6. With both, 1 + 1 + 2 = 4 and 6 + 3 + 6 = 15.
INSTANTIATE_TEST_SUITE_P(Rules, ShareWeights,
                         testing::Values(WeightCase{0, 0, 10},   // 1 + 6 = 7, 10.5 -> 10
                                         WeightCase{1, 0, 16},   // 2 + 9 = 11, 16.5 -> 16
                                         WeightCase{0, 2, 22},   // 3 + 12 = 15, 22.5 -> 22
                                         WeightCase{2, 1, 28})); // 4 + 15 = 19, 28.5 -> 28

TEST_F(ShareValues, LeavesTheImportFirmShortcutAlone) {
    build(5, TypImportfirma, 1, 3);
    build(6, TypAutohaus, 1, 3);
    RecordingObserver window;
    SetBoardObserver(&window);
    moves({Even, Even, Even, Even});
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(ShareValues, StrongCrossroadsWeighTwoMore) {
    Kreuzungen[48] = {1, 3, true};
    // One crossroad with 3 units scores 1 + 2 = 3, and 4.5 goes to the even 4; the others get -3,
    // and -4.5 goes to -4.
    EXPECT_EQ(moves({Even, Even, Even, Even}), (std::vector<int>{4, -4, -4, -4}));
}

// The four draws are still used up on turn 1, so the random sequence runs on as in later turns,
// but entry 1 just repeats entry 0.
TEST_F(ShareValues, TurnOneDrawsButDoesNotMove) {
    twoPlayerBoard();
    EXPECT_EQ(run(UpdateShareValues, {0.9f, 0.1f, 0.7f, 0.2f}, 1), 4);
    for (int player = 1; player <= 4; ++player)
        EXPECT_EQ(ShareHistory(player, 1), 5000);
}

TEST_F(ShareValues, ValuesStayBetweenOneAndTenThousand) {
    twoPlayerBoard();
    ShareHistory(1, 1) = 9990;
    ShareHistory(2, 1) = 10;
    // The moves are +20 and -20 as worked out above: 9990 + 20 is cut to 10000, and 10 - 20 is
    // raised to 1, never 0.
    run(UpdateShareValues, {Even, Even, Even, Even}, 2);
    EXPECT_EQ(ShareHistory(1, 2), 10000);
    EXPECT_EQ(ShareHistory(2, 2), 1);
}

TEST_F(ShareValues, AfterTurnFifteenTheWindowMoves) {
    twoPlayerBoard();
    for (int entry = 0; entry < 16; ++entry)
        ShareHistory(1, entry) = 1000 + entry;
    // Entry 15 stays the newest. All entries slide down by one, the oldest drops out, and the new
    // value is 1015 + 20 = 1035.
    run(UpdateShareValues, {Even, Even, Even, Even}, 16);
    EXPECT_EQ(ShareHistory(1, 0), 1001);
    EXPECT_EQ(ShareHistory(1, 13), 1014);
    EXPECT_EQ(ShareHistory(1, 14), 1015);
    EXPECT_EQ(ShareHistory(1, 15), 1035);
}

TEST_F(ShareValues, ASecondCallInTheSameTurnReplacesTheFirst) {
    twoPlayerBoard();
    // With r = 0 the first call moves player 1 by -130 to 4870. The second starts again from entry
    // 2, so the result is 5000 + 20 and not 4890.
    moves({0.0f, Even, Even, Even}, 3);
    run(UpdateShareValues, {Even, Even, Even, Even}, 3);
    EXPECT_EQ(ShareHistory(1, 3), 5020);
}

TEST_F(ShareValues, CurrentValueIsTheTurnsEntryThenTheNewest) {
    ShareHistory(2, 7) = 6100;
    ShareHistory(2, 15) = 8800;
    GameState().currentTurn = 7;
    EXPECT_EQ(CurrentShareValue(2), 6100);
    GameState().currentTurn = 31;
    EXPECT_EQ(CurrentShareValue(2), 8800);
}

TEST_F(ShareValues, TurnZeroChangesNothing) {
    SequenceRandom random({Even, Even, Even, Even, Even, Even, Even});
    ScopedRandomSource use(random);
    GameState().currentTurn = 0;
    // Turn 0 has no earlier entry to start from. The error comes before any draw, so neither the
    // random sequence nor the history is disturbed.
    EXPECT_THROW(UpdateShareValues(), std::out_of_range);
    EXPECT_THROW(UpdateCompanyPrices(), std::out_of_range);
    EXPECT_EQ(random.drawn, 0);
    EXPECT_EQ(ShareHistory(1, 0), 5000);
}

TEST_F(ShareValues, CompaniesMoveByRandomStepsFromTurnOne) {
    // 1000 r - 500: -500, 0, -437.5 (to the even -438).
    EXPECT_EQ(run(UpdateCompanyPrices, {0.0f, 0.5f, 0.0625f}, 1), 3);
    EXPECT_EQ(CompanyPriceHistory(1, 1), 4500);
    EXPECT_EQ(CompanyPriceHistory(2, 1), 5000);
    EXPECT_EQ(CompanyPriceHistory(3, 1), 4562);
}

TEST_F(ShareValues, CompanyPricesClampAndShift) {
    CompanyPriceHistory(1, 4) = 9900;
    CompanyPriceHistory(2, 4) = 100;
    run(UpdateCompanyPrices, {0.9375f, 0.0f, 0.1875f}, 5); // +437.5 -> +438, -500, -312.5 -> -312
    EXPECT_EQ(CompanyPriceHistory(1, 5), 10000);
    EXPECT_EQ(CompanyPriceHistory(2, 5), 1);

    for (int entry = 0; entry < 16; ++entry)
        CompanyPriceHistory(3, entry) = 2000 + entry;
    // Turn 40 is past the window, so the prices shift first: the old entry 15, 2015, is the base,
    // and -312.5 goes to the even -312.
    run(UpdateCompanyPrices, {0.5f, 0.5f, 0.1875f}, 40);
    EXPECT_EQ(CompanyPriceHistory(3, 0), 2001);
    EXPECT_EQ(CompanyPriceHistory(3, 15), 2015 - 312);
}

TEST(ShareRounding, HalvesGoToTheEvenNeighbour) {
    const std::vector<std::pair<double, int64_t>> cases{{4.5, 4},   {7.5, 8},   {-1.5, -2},
                                                        {-0.5, 0},  {0.5, 0},   {2.4, 2},
                                                        {-2.6, -3}, {19.5, 20}, {-46.5, -46}};
    for (auto [value, rounded] : cases)
        EXPECT_EQ(RoundHalfEven(value), rounded) << value;
}

TEST(ShareTables, OutsideTheTablesIsAnError) {
    EXPECT_THROW(ShareHistory(0, 0), std::out_of_range);
    EXPECT_THROW(ShareHistory(1, 16), std::out_of_range);
    EXPECT_THROW(CompanyPriceHistory(4, 0), std::out_of_range);
    EXPECT_THROW(SharesHeld(1, 8), std::out_of_range);
    // The entry is the turn number, capped at 15, the last index of the tables.
    EXPECT_EQ(CurrentEntry(1), 1);
    EXPECT_EQ(CurrentEntry(15), 15);
    EXPECT_EQ(CurrentEntry(200), 15);
}

TEST(GameRandom, DrawsStayInsideZeroToOne) {
    for (int i = 0; i < 100000; ++i) {
        const float r = Rnd();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
    }
}

TEST(GameRandom, DrawsInTheSameTickDiffer) {
    // Where the game once reseeded from the clock, draws now simply go on.
    std::vector<float> draws;
    for (int i = 0; i < 3; ++i)
        draws.push_back(Rnd());
    // Only three equal draws in a row fail, since two neighbours may match by chance.
    EXPECT_FALSE(draws[0] == draws[1] && draws[1] == draws[2]);
}

} // namespace
} // namespace torvane::test
