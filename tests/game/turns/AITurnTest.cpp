/*
 * Plays whole turns of the computer player through AITURN and checks them by the calls the
 * ViewRecorder kept, the board and game state, and the returned report. Chance comes from
 * ScriptedRandom, installed for the life of the fixture, so a test queues its draws in the order
 * in which the turn uses them, moves before building. SetUp leaves every lot without an owner and
 * picks a turn without upgrades, so each test adds only the crossroads, lots or values that its
 * own step needs.
 */
#include "AITurn.h"
#include "BoardGeometry.h"
#include "GameMessages.h"
#include "LinkFixture.h"
#include "Random.h"
#include "Shares.h"

#include <deque>

namespace torvane::test {
namespace {

// Draws the values it is given, then 0.
struct ScriptedRandom : RandomSource {
    float Next() override {
        // Tested first because front() on an empty deque is undefined. A test therefore queues
        // only the draws it cares about.
        if (values.empty())
            return 0.0f;
        const float value = values.front();
        values.pop_front();
        return value;
    }
    std::deque<float> values;
};

class ComputerTurn : public ::testing::Test {
protected:
    void SetUp() override {
        ResetForNewGame();
        // The language must be in place before the lots are named with one of its texts.
        UseLinkLanguage();
        InitBauplaetze();
        for (int lot = 1; lot <= BauplatzCount; ++lot)
            own(lot, 0, Language().L_BUILD_LEER);
        GameState().currentTurn = 3; // no upgrade unless a test wants one
    }
    // Sets level 1 as well, so a test that wants another level must write it after this call. Typ
    // and Zustand are left alone.
    static void own(int lot, int player, const std::string& name) {
        Bauplaetze[lot].Besitzer = static_cast<uint8_t>(player);
        Bauplaetze[lot].Gebaeudename = name;
        Bauplaetze[lot].Stufe = 1;
    }
    // Picks the recorded calls by their first word and keeps their order, so front() is the first
    // one made.
    std::vector<std::string> callsStarting(const std::string& word) const {
        std::vector<std::string> found;
        for (const std::string& call : view.calls)
            if (call.starts_with(word))
                found.push_back(call);
        return found;
    }
    std::string play(int p) { return AITURN(p, lists); }

    ViewRecorder view;
    ScriptedRandom random;
    // Declared after random, so it is destroyed first and the source is uninstalled while random
    // still exists.
    ScopedRandomSource useRandom{random};
    ComputerLists lists;
};

TEST_F(ComputerTurn, MovesAsManyTimesAsItsSlotAndStageGive) {
    // The expected counts equal player + 2 + stage: 2 + 2 + 0 = 4, 3 + 2 + 0 = 5 and 4 + 2 + 4 =
    // 10.
    for (auto [player, stage, moves] : {std::tuple{2, 0, 4}, {3, 0, 5}, {4, 4, 10}}) {
        view.calls.clear();
        Kreuzungen[10].Besitzer = static_cast<uint8_t>(player);
        GameState().SetWinPart(static_cast<uint8_t>(player), static_cast<uint8_t>(stage));
        play(player);
        EXPECT_EQ(callsStarting("SendUnit").size(), static_cast<size_t>(moves)) << player;
        // Taken away again so that the next player starts with the same single crossroads.
        Kreuzungen[10].Besitzer = 0;
    }
}

TEST_F(ComputerTurn, WithoutCrossroadsEveryMoveIsSkippedAndTheReportStillComes) {
    const std::string report = play(3);
    EXPECT_TRUE(callsStarting("SendUnit").empty());
    EXPECT_EQ(report.size(), ComputerTurnReportLength);
    EXPECT_TRUE(ReadTurnReportMessage(report, 3).ok());
}

TEST_F(ComputerTurn, TargetIsDrawnFromTheFrontierInOrderOfAdding) {
    Kreuzungen[10].Besitzer = 2;
    // Rebuilds the expected list by hand in the order the turn is to follow. A neighbour of 0
    // means there is none on that side.
    std::vector<int> frontier;
    const auto k = static_cast<uint8_t>(10);
    for (int n :
         {GetKreuzungXMinus(k), GetKreuzungXPlus(k), GetKreuzungZPlus(k), GetKreuzungZMinus(k)})
        if (n != 0)
            frontier.push_back(n);
    // With a single neighbour the first and last item would be the same and the draw would prove
    // nothing.
    ASSERT_GE(frontier.size(), 2u);
    // The last item: a draw just below 1.
    random.values = {0.999f};
    GameState().SetWinPart(2, 0);
    play(2);
    // Only the first move used the queued draw; the later ones drew 0, so they are not looked at.
    EXPECT_EQ(callsStarting("SendUnit").front(),
              "SendUnit " + std::to_string(frontier.back()) + " 2");
}

TEST_F(ComputerTurn, ACrossroadsNamedLastAndFirstByTwoOwnCrossroadsIsPreferred) {
    // Two own crossroads a < b where the last foreign neighbour added for a is the
    // first added for b: that crossroads is the only preferred one.
    auto foreign = [](int c, int a, int b) {
        // Lists the neighbours of c in the turn's own order, without the two crossroads that will
        // belong to the player.
        std::vector<int> list;
        const auto k = static_cast<uint8_t>(c);
        for (int n :
             {GetKreuzungXMinus(k), GetKreuzungXPlus(k), GetKreuzungZPlus(k), GetKreuzungZMinus(k)})
            if (n != 0 && n != a && n != b)
                list.push_back(n);
        return list;
    };
    for (int a = 1; a <= KreuzungCount; ++a)
        for (int b = a + 1; b <= KreuzungCount; ++b) {
            // Searches the board for a fitting pair instead of naming one, so the test does not
            // depend on the numbering of the crossroads.
            auto na = foreign(a, a, b), nb = foreign(b, a, b);
            if (na.empty() || nb.empty() || na.back() != nb.front())
                continue;
            Kreuzungen[a].Besitzer = 2;
            Kreuzungen[b].Besitzer = 2;
            // A single preferred crossroads must be chosen whatever the draw; 0.999 would
            // otherwise lead to the end of the frontier.
            random.values = {0.999f};
            play(2);
            EXPECT_EQ(callsStarting("SendUnit").front(),
                      "SendUnit " + std::to_string(na.back()) + " 2");
            // One pair is enough, and a second would meet the owners set for this one.
            return;
        }
    FAIL() << "no two crossroads share a neighbour";
}

// Own lots and their buildings, and what the computer builds.
struct BuildCase {
    const char* name;
    std::vector<std::pair<int, std::string>> lots; // lot, L_BUILD_ name ("" the empty name)
    std::vector<float> draws;
    std::string built; // the expected CreateBuilding call
    std::string nameOnLot;
};

// Cases print by name: the whole record would show its padding bytes.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class ComputerBuilds : public ComputerTurn, public ::testing::WithParamInterface<BuildCase> {};

// Player 3 gets the lots of the case and plays one turn. A new building must be recorded as
// exactly one call and also stand on the lot with level 1 and Zustand 2.
TEST_P(ComputerBuilds, BuildsItsFirstOpenWishOnTheLowestEmptyLot) {
    const BuildCase& c = GetParam();
    for (const auto& [lot, name] : c.lots)
        own(lot, 3, name.empty() ? Language().L_BUILD_LEER : name);
    // Player 3 moves 3 + 2 + 0 = 5 times, so the draws of the case begin with the sixth value.
    random.values.assign(5, 0.0f); // the five moves draw first
    random.values.insert(random.values.end(), c.draws.begin(), c.draws.end());
    play(3);
    const auto built = callsStarting("CreateBuilding");
    // An empty expectation means that nothing may be built, and there is then no call to take
    // apart.
    ASSERT_EQ(built.size(), c.built.empty() ? 0u : 1u);
    if (c.built.empty())
        return;
    EXPECT_EQ(built.front(), c.built);
    // "CreateBuilding " has 15 characters, and stoi stops at the space after the number:
    // "CreateBuilding 80 hotel" gives 80.
    const int lot = std::stoi(c.built.substr(15));
    EXPECT_EQ(Bauplaetze[lot].Gebaeudename, c.nameOnLot);
    EXPECT_EQ(Bauplaetze[lot].Stufe, 1);
    EXPECT_EQ(Bauplaetze[lot].Zustand, 2);
}

std::vector<std::pair<int, std::string>> allLandWishesMet() {
    // A kind that is wanted several times has to stand several times, since each building crosses
    // off one wish.
    const char* names[] = {"Importfirma", "Bauernhof",  "Bauernhof",  "Sägewerk",   "Sägewerk",
                           "Autohaus",    "Autohaus",   "Bauernhof",  "Sägewerk",   "Wohnhaus",
                           "Bank",        "Börse",      "Solarzelle", "Solarzelle", "Bauernhof",
                           "Sägewerk",    "Solarzelle", "Wohnhaus",   "Wohnhaus",   "Solarzelle"};
    std::vector<std::pair<int, std::string>> lots;
    // Lots 20.. first: the walk runs downward, so the wishes cross off from the top.
    for (int i = 0; i < 20; ++i)
        lots.emplace_back(40 - i, names[i]);
    // The only empty land lot, and the lowest, so the drawn building can go nowhere else.
    lots.emplace_back(12, "");
    return lots;
}

// Water goes before land: with 12 and 80 empty the hotel is built on 80. In ThreeCrossedOff one
// Importfirma and two Bauernhof cross off the first three land wishes, and Sägewerk is next. Once
// all wishes are met the draw decides, 0.5 giving the Ölplattform and 0.3 the Börse.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComputerBuilds,
    ::testing::Values(
        BuildCase{"WaterFirst", {{12, ""}, {80, ""}}, {}, "CreateBuilding 80 hotel", "Hotel"},
        BuildCase{"OnlyLand", {{12, ""}}, {}, "CreateBuilding 12 importfirma", "Importfirma"},
        BuildCase{"LowestEmptyLot",
                  {{30, ""}, {12, ""}, {50, ""}},
                  {},
                  "CreateBuilding 12 importfirma",
                  "Importfirma"},
        BuildCase{"ThreeCrossedOff",
                  {{20, "Importfirma"}, {21, "Bauernhof"}, {22, "Bauernhof"}, {12, ""}},
                  {},
                  "CreateBuilding 12 saegewerk",
                  "Sägewerk"},
        BuildCase{"PowerStationCrossesNothing",
                  {{20, "Kraftwerk"}, {12, ""}},
                  {},
                  "CreateBuilding 12 importfirma",
                  "Importfirma"},
        BuildCase{"HotelAndDocksStandHelipadNext",
                  {{85, "Hotel"}, {86, "Docks"}, {80, ""}},
                  {},
                  "CreateBuilding 80 helipad",
                  "Helipad"},
        BuildCase{"AllWaterWishesMetDrawsOilPlatform",
                  {{85, "Hotel"}, {86, "Docks"}, {87, "Helipad"}, {80, ""}},
                  {0.5f},
                  "CreateBuilding 80 ölplattform",
                  "Ölplattform"},
        BuildCase{"AllLandWishesMetDrawsBoerse",
                  allLandWishesMet(),
                  {0.3f},
                  "CreateBuilding 12 börse",
                  "Börse"},
        BuildCase{"NoEmptyLot", {{20, "Bank"}}, {}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComputerTurn, UpgradesTheLowestOwnLotBelowLevelThreeExceptEveryThirdTurn) {
    own(40, 4, "Bank");
    own(30, 4, "Leer");
    own(20, 4, "Bank");
    // Written after own, which sets level 1. Lot 20 is the lowest but already at level 3, so the
    // choice falls on 30 and not on 40.
    Bauplaetze[20].Stufe = 3;
    // Turns 3 and 6 divide by three and bring no upgrade. Lot 30 starts at level 1, so it is still
    // below 3 when it is chosen the second time.
    for (auto [turn, upgraded] : {std::pair{3, false}, {6, false}, {4, true}, {1, true}}) {
        view.calls.clear();
        GameState().currentTurn = static_cast<int16_t>(turn);
        play(4);
        EXPECT_EQ(callsStarting("UpgradeBuilding"),
                  upgraded ? std::vector<std::string>{"UpgradeBuilding 30 4"}
                           : std::vector<std::string>{})
            << turn;
    }
}

TEST_F(ComputerTurn, StageFollowsShareValueAndNeverFalls) {
    // 4000 does not yet reach stage 2 but 4001 does. The last row shows the floor: 4500 alone
    // would not give stage 3, yet a player already there keeps it.
    for (auto [value, before, after] :
         {std::tuple{5200, 0, 3}, {4000, 1, 1}, {4001, 0, 2}, {6501, 0, 4}, {4500, 3, 3}}) {
        // The stage follows entry 12 of player 2's history here, although the turn is 3.
        ShareHistory(2, 12) = value;
        GameState().SetWinPart(2, static_cast<uint8_t>(before));
        play(2);
        EXPECT_EQ(GameState().GetWinPart(2), after) << value;
    }
}

TEST_F(ComputerTurn, ReportCarriesOnlyItsOwnStageAndNoFlags) {
    GameState().SetWinPart(2, 3);
    GameState().SetWinPart(1, 4);
    const std::string report = play(2);
    // The four digits stand for the players in order. Player 2's 3 is in the second place, while
    // player 1's stage of 4 is reported as 0.
    EXPECT_EQ(report.substr(0, 7), "gam0300");
    EXPECT_EQ(report.back(), 'x');
    EXPECT_EQ(report.size(), 769u);
}

} // namespace
} // namespace torvane::test
