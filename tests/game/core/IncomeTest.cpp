/*
 * Builds small sets of buildings on emptied lots and compares CalculateIncome with results worked
 * out by hand. The parameterized suite covers one player's yields, level by level and in
 * combination. The separate tests cover ownership, the matching of names, read-only stocks, calls
 * to the board observer and very large stocks. Income is a net change, so what a building consumes
 * shows as a negative amount. Several cases only add up when the kinds are settled in a certain
 * order, whatever their lot numbers.
 */
#include "Income.h"
#include "CoreFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvane::test {
namespace {

// One building of a case. The owner is left out because the test builds them all for player 2.
struct Holding {
    int lot;
    uint8_t typ;
    uint8_t stufe;
};

// One row of the table: buildings and stocks going in, net income coming out.
struct IncomeCase {
    std::string name;
    std::vector<Holding> holdings; // all player 2's
    // Stocks held before the turn. They feed houses and hotels and enlarge a helipad's bonus, but
    // are not income themselves: with nothing owned, 5000 and 7000 still give five zeros.
    int32_t energy, food;
    // In the order money, energy, the sawmill's product, food, car dealer points. A negative entry
    // means more was consumed than produced: a hotel fed with 500 food from the stock gives -500.
    Ressourcen expected;
};

// Found by GoogleTest through the argument's namespace. The suite has no name generator, so its
// tests are merely numbered and this text tells which case failed.
void PrintTo(const IncomeCase& c, std::ostream* os) {
    *os << c.name;
}

class TurnIncome : public RulesTest, public testing::WithParamInterface<IncomeCase> {};

TEST_P(TurnIncome, WorkedOutByHand) {
    // The lots must be emptied first, or buildings already there would add to the hand-made sum.
    emptyAllLots();
    for (const Holding& h : GetParam().holdings)
        build(h.lot, h.typ, 2, h.stufe);
    const Ressourcen income = CalculateIncome(2, GetParam().energy, GetParam().food);
    EXPECT_EQ(income, GetParam().expected);
    // The same call again must give the same result, so one calculation may leave nothing behind
    // that changes the next.
    EXPECT_EQ(CalculateIncome(2, GetParam().energy, GetParam().food), income) << "repeatable";
}

// Docks raise only the oil money, before houses and banks pay: 2000 + 2000/10 + 2000 for the house
// = 4200; two docks compound, 2000 * 1.1 * 1.1 = 2420; level 2 gives 2000 + 2000/7.5 = 2266, the
// fraction cut off. Helipads add a share of stock plus production: 1000 + 8% of 3000 = 1240.
// Consumers are served in lot order and skipped when short: 1200 energy feeds two houses at 500
// and leaves 200. A skipped hotel doesn't stop the next: 1500 food is too little for level 3, then
// level 1 takes 500.
INSTANTIATE_TEST_SUITE_P(
    Rules, TurnIncome,
    testing::Values(
        IncomeCase{"NothingOwned", {}, 5000, 7000, {0, 0, 0, 0, 0}},
        IncomeCase{"OilDocksHouse",
                   {{77, TypOelplattform, 1}, {80, TypDocks, 1}, {2, TypWohnhaus, 1}},
                   0,
                   0,
                   {4200, 500, 1000, 0, 0}},
        IncomeCase{"TwoDocksCompound",
                   {{77, TypOelplattform, 1}, {79, TypDocks, 1}, {80, TypDocks, 1}},
                   0,
                   0,
                   {2420, 1000, 1000, 0, 0}},
        IncomeCase{"DocksLevelTwoDividesBySevenAndAHalf",
                   {{77, TypOelplattform, 1}, {80, TypDocks, 2}},
                   0,
                   0,
                   {2266, 1000, 1000, 0, 0}},
        IncomeCase{"DocksIgnoreTheBankThatComesLater",
                   {{3, TypBank, 1}, {77, TypOelplattform, 1}, {80, TypDocks, 3}},
                   0,
                   0,
                   {3400, 1000, 1000, 0, 0}},
        IncomeCase{"HelipadOnTheEnergyStock", {{90, TypHelipad, 1}}, 10000, 0, {0, 500, 0, 0, 0}},
        IncomeCase{"HelipadOnFarmAndFoodStock",
                   {{4, TypBauernhof, 1}, {90, TypHelipad, 2}},
                   0,
                   2000,
                   {0, 0, 0, 1240, 0}},
        IncomeCase{"HelipadLevelThreeOnEveryAccount",
                   {{1, TypKraftwerk, 3}, {6, TypSaegewerk, 3}, {90, TypHelipad, 3}},
                   0,
                   0,
                   {0, 4400, 3300, 0, 0}},
        IncomeCase{"ThreeHousesOnePowerStation",
                   {{1, TypKraftwerk, 1},
                    {11, TypWohnhaus, 1},
                    {12, TypWohnhaus, 1},
                    {13, TypWohnhaus, 2}},
                   0,
                   0,
                   {4000, 200, 0, 0, 0}},
        IncomeCase{"CheaperHotelServedAfterDearerSkipped",
                   {{80, TypHotel, 3}, {81, TypHotel, 1}},
                   0,
                   1500,
                   {6000, 0, 0, -500, 0}},
        IncomeCase{"HotelsEachLevel",
                   {{4, TypBauernhof, 3}, {80, TypHotel, 1}, {81, TypHotel, 2}, {82, TypHotel, 3}},
                   0,
                   0,
                   {14000, 0, 0, 1500, 0}}, // the level-3 hotel finds only 1500 food left
        IncomeCase{"ProducersAtEveryLevel",
                   {{2, TypSolarzelle, 1},
                    {3, TypSolarzelle, 2},
                    {4, TypSolarzelle, 3},
                    {5, TypSaegewerk, 1},
                    {6, TypSaegewerk, 2},
                    {7, TypBauernhof, 2},
                    {8, TypBank, 2},
                    {9, TypBank, 3}},
                   0,
                   0,
                   {3500, 2250, 2500, 1500, 0}},
        IncomeCase{"OilPlatformLevels",
                   {{77, TypOelplattform, 1}, {78, TypOelplattform, 2}, {79, TypOelplattform, 3}},
                   0,
                   0,
                   {8000, 4500, 4500, 0, 0}},
        IncomeCase{"CarDealerPoints",
                   {{2, TypAutohaus, 1}, {3, TypAutohaus, 2}, {4, TypAutohaus, 3}},
                   0,
                   0,
                   {0, 0, 0, 0, 300}},
        IncomeCase{"LevelsOutsideOneToThreeYieldNothing",
                   {{2, TypBank, 0}, {3, TypBank, 4}, {4, TypAutohaus, 0}},
                   0,
                   0,
                   {0, 0, 0, 0, 0}},
        IncomeCase{"StockExchangeAndEmptyLotYieldNothing",
                   {{2, TypBoerse, 3}, {3, TypLeer, 1}, {4, TypImportfirma, 3}},
                   900,
                   900,
                   {0, 0, 0, 0, 0}}));

// Owner 0 is no player, so a level-3 bank there must pay none of players 1 to 4.
TEST_F(RulesTest, NeutralBuildingsPayNobody) {
    emptyAllLots();
    build(2, TypBank, 0, 3);
    for (uint8_t player = 1; player <= 4; ++player)
        EXPECT_EQ(CalculateIncome(player, 0, 0), Ressourcen{}) << int(player);
}

// Upper and lower case matter: only the lot named "Bank" pays its 1000. A match that ignored case
// would pay for both lots, 2000.
TEST_F(RulesTest, KindsAreMatchedByNameExactly) {
    emptyAllLots();
    build(2, TypBank, 1, 1);
    Bauplaetze[2].Gebaeudename = "BANK";
    build(3, TypLeer, 1, 1);
    Bauplaetze[3].Gebaeudename = "Bank"; // the name decides, not the kind code
    EXPECT_EQ(CalculateIncome(1, 0, 0).Geld, 1000);
}

// The level-3 house is served because 600 covers its 500 energy. The use appears as -500 in the
// result, while the caller's variables keep their values.
TEST_F(RulesTest, StocksPassedAreOnlyRead) {
    emptyAllLots();
    build(12, TypWohnhaus, 1, 3);
    int32_t energy = 600, food = 100;
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(CalculateIncome(1, energy, food), (Ressourcen{5000, -500, 0, 0, 0}));
    EXPECT_EQ(energy, 600);
    EXPECT_EQ(food, 100);
}

// The window is first hidden and reset to lot 0, then each import firm reports its lot in rising
// order and shows the window. The last report wins, so lot 40 replaces lot 5.
TEST_F(RulesTest, ImportFirmsTellTheWindowTheHighestLot) {
    emptyAllLots();
    build(5, TypImportfirma, 3, 3);
    build(40, TypImportfirma, 3, 3);
    RecordingObserver window;
    SetBoardObserver(&window);
    CalculateIncome(3, 0, 0);
    using C = RecordingObserver::Call;
    EXPECT_EQ(window.calls, (std::vector<C>{{"visible", 0, 0},
                                            {"importfirm", 3, 0},
                                            {"importfirm", 3, 5},
                                            {"visible", 1, 0},
                                            {"importfirm", 3, 40},
                                            {"visible", 1, 0}}));
    // Cleared so that the second list holds only player 2's calls. Without an import firm just the
    // hide and the reset to lot 0 remain.
    window.calls.clear();
    CalculateIncome(2, 0, 0);
    EXPECT_EQ(window.calls, (std::vector<C>{{"visible", 0, 0}, {"importfirm", 2, 0}}));
}

// This overload takes lots, texts and observer as arguments. With a null observer it must not fall
// back on the one installed by SetBoardObserver.
TEST_F(RulesTest, IncomeWithoutObserverLeavesTheWindowAlone) {
    emptyAllLots();
    build(5, TypImportfirma, 3, 3);
    RecordingObserver window;
    SetBoardObserver(&window);
    CalculateIncome(Bauplaetze, Language(), 3, 0, 0, nullptr);
    EXPECT_TRUE(window.calls.empty());
}

// Sixteen level-3 helipads grow a stock to about 4.59 times its size, so the income alone would be
// some 3.59 times INT32_MAX. The result has to stop at INT32_MAX instead of wrapping round.
TEST_F(RulesTest, HugeStocksDoNotOverflow) {
    emptyAllLots();
    for (int lot = 77; lot <= 92; ++lot) // 1.1 to the 16th: more than 4 times the stock
        build(lot, TypHelipad, 1, 3);
    const Ressourcen income = CalculateIncome(1, INT32_MAX, INT32_MAX);
    EXPECT_EQ(income.Energie, INT32_MAX);
    EXPECT_EQ(income.Nahrung, INT32_MAX);
}

} // namespace
} // namespace torvane::test
