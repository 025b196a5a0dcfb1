/*
 * Ends turns through the player panels and checks everything that follows. Player 1 is handled on
 * the spot: the end either wins the game, passes play to another player or starts the next turn.
 * Panels 2 to 4 send a text report over the link, show the waiting panel and leave currentPlayer
 * as it was. The recorders behind view, panels and link keep each call as text, so the cases that
 * count calls clear them first and then look for exact strings.
 */
#include "TurnsFixture.h"

#include "Board.h"
#include "ControlDriver.h"
#include "Highscore.h"
#include "frmPlayer.h"
#include "frmPlayerWait.h"

#include <algorithm>

namespace torvane::test {
namespace {

class EndOfTurnTest : public TurnsTest {
protected:
    // Compares whole strings, so "Hide frmBuildMenu" does not also count "Hide frmBuildMenu2".
    int count(const std::vector<std::string>& calls, const std::string& call) {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    // Counts everything recorded since the last clear, so a test must clear view.calls and
    // panels.calls before the turn end and call this before a second one is tried.
    void expectOneRefreshAndHide() {
        EXPECT_EQ(count(view.calls, "UpdateSettings True"), 1);
        for (const char* panel : {"frmBuildMenu", "frmBuildMenu2", "frmCreate", "frmGebaeudeInfo"})
            EXPECT_EQ(count(panels.calls, std::string("Hide ") + panel), 1) << panel;
    }
    frmPlayerWait& waiting() { return forms::Instance<frmPlayerWait>(); }
};

// Stage 4 would win, but a credit of 1 holds the win back, so play passes on as usual. The next
// player is the first of 2, 3 and 4 whose type is not 0: types {0, 2, 0} give player 3, still in
// turn 1. With {0, 0, 0} nobody else is left, so player 1 stays current and turn 2 begins.
TEST_F(EndOfTurnTest, PlayerOnesEndByStageCreditAndPresentPlayers) {
    const struct {
        const char* name;
        uint8_t stage;
        int16_t credit;
        std::array<int, 3> types; // players 2, 3, 4
        // A waitingFor of 0 means that the waiting panel must stay hidden.
        int playerAfter, turnAfter, waitingFor;
        bool panelShown;
    } cases[] = {
        {"credit keeps the win off", 4, 1, {0, 2, 0}, 3, 1, 3, false},
        {"players 1 and 3", 0, 0, {0, 1, 0}, 3, 1, 3, false},
        {"next is the first present", 2, 0, {1, 1, 2}, 2, 1, 2, false},
        {"alone", 3, 0, {0, 0, 0}, 1, 2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forms::UnloadAll();
        view.calls.clear();
        panels.calls.clear();
        // State and settings are written before the panel is fetched, because loading panel 1
        // already starts its turn.
        GameState().currentPlayer = 1;
        GameState().currentTurn = 1;
        GameState().SetWinPart(1, c.stage);
        GameState().SetKredit(1, c.credit);
        for (int p = 2; p <= 4; ++p)
            GameSettings().PlayerType(p) = c.types[p - 2];
        frmPlayer& panel = forms::Instance<frmPlayer1>();
        panel.Show();

        click(panel.ImageBtn(3));
        EXPECT_EQ(GameState().currentPlayer, c.playerAfter);
        EXPECT_EQ(GameState().currentTurn, c.turnAfter);
        EXPECT_EQ(panel.isVisible(), c.panelShown);
        EXPECT_EQ(waiting().isVisible(), c.waitingFor != 0);
        if (c.waitingFor != 0) {
            EXPECT_EQ(waiting().PLAYERNUM->Caption(), std::to_string(c.waitingFor));
            // The bar starts full, with its value equal to its maximum, and its timer is already
            // running.
            EXPECT_EQ(waiting().TurnTime->Max(), 30);
            EXPECT_EQ(waiting().TurnTime->Value(), 30);
            EXPECT_TRUE(waiting().Timer1->Enabled());
        }
        EXPECT_EQ(panel.TurnTimer->Enabled(), c.panelShown); // the next turn runs at once
        expectOneRefreshAndHide();
        EXPECT_TRUE(boxes.empty());
    }
}

// A win sets currentPlayer to 0, reports GameWon before the three sends, shows one box and writes
// one highscore record. The second half repeats the turn end and expects the same totals.
TEST_F(EndOfTurnTest, PlayerOneWinsOnceWithTheCurrentShareValue) {
    GameSettings().HighscoreEntry = true;
    GameState().currentTurn = 3;
    GameState().SetWinPart(1, 4);
    frmPlayer& panel = forms::Instance<frmPlayer1>();
    // Written after the panel has loaded, and so after turn 3 has started: finding 4321 below
    // proves that the value is read when the turn ends, not kept from its start.
    ShareHistory(1, 3) = 4321; // the value of turn 3, not entry 15 (still 0)
    link.unconnectedSlot = 3;  // a failing send is passed over
    view.calls.clear();
    panels.calls.clear();

    panel.TextBtn_Click(3);
    EXPECT_EQ(GameState().currentPlayer, 0);
    // The recorder notes a call before it throws, so slot 3 is listed although its send fails, and
    // slot 4 shows that the loop went on.
    EXPECT_EQ(link.calls,
              (std::vector<std::string>{"GameWon", "SendToSlot 2 win14321", "SendToSlot 3 win14321",
                                        "SendToSlot 4 win14321"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Anna wins! Turns 3, 4321 points!");
    EXPECT_EQ(boxes[0].title, "Win!");
    EXPECT_EQ(boxes[0].buttons, forms::MsgBoxButtons::OK);
    EXPECT_EQ(folder.read("menu.trv"), HighscoreRecordLine("Anna", 3, 4321));
    // Unlike a normal end with other players present, the panel stays open after a win; just its
    // clock stops.
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.TurnTimer->Enabled());
    expectOneRefreshAndHide();

    // A second click, or the timer left at 0, changes nothing.
    panel.TextBtn_Click(3);
    // With 1 second left, the tick below reaches zero, which is the other way a turn ends.
    panel.SetStock(StockLabel::TURNTIME, 1);
    panel.TurnTimer_Timer();
    EXPECT_EQ(link.calls.size(), 4u);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(folder.read("menu.trv"), HighscoreRecordLine("Anna", 3, 4321));
    // The calls were not cleared after the win, so a count of 1 means that the repeats caused no
    // further refresh.
    EXPECT_EQ(count(view.calls, "UpdateSettings True"), 1);
}

// A board with marks at both ends of the crossroads and the lots.
void fixtureBoard() {
    // The owners, units, stages and types differ, so a field written at the wrong offset in the
    // report shows up. The tables are used from index 1.
    Kreuzungen[1].Besitzer = 2;
    Kreuzungen[1].Einheiten = 7;
    Kreuzungen[131].Besitzer = 4;
    Kreuzungen[131].Einheiten = 12;
    Bauplaetze[92].Besitzer = 3;
    Bauplaetze[92].Stufe = 2;
    Bauplaetze[92].Typ = 11;
}

// The flag at the player's own place is 1 when his credit is 0: player 3 gives "010", while player
// 4 with credit 5 gives "000". Hotseat values 0 and -1 both send a report; 7 sends none, and the
// null flags mark that row.
TEST_F(EndOfTurnTest, OtherPanelsSendTheirReportAndWaitForTheNext) {
    const struct {
        int player;
        int16_t hotseat, credit;
        int next;
        const char* flags;
    } cases[] = {{2, 0, 0, 3, "100"},
                 {3, -1, 0, 4, "010"},
                 {4, 0, 0, 1, "001"},
                 {4, -1, 5, 1, "000"},
                 {2, 7, 0, 3, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player);
        forms::UnloadAll();
        link.calls.clear();
        link.reports.clear();
        view.calls.clear();
        panels.calls.clear();
        fixtureBoard();
        GameState().currentPlayer = static_cast<uint8_t>(c.player);
        // Player 1 has stage 2 here, yet the report is expected to carry 0 for him: a panel
        // reports its own player's stage and leaves the other places at 0.
        GameState().SetWinPart(1, 2);
        GameState().SetWinPart(static_cast<uint8_t>(c.player), 3);
        GameState().SetKredit(static_cast<uint8_t>(c.player), c.credit);
        frmPlayer& panel = TurnPanel(c.player);
        // Set directly and not through InitForPlayer, which for -1 would first record a connect
        // call; link.calls[0] below has to be the report.
        panel.HotseatFlag = c.hotseat;
        panel.Show();

        panel.TextBtn_Click(3);
        EXPECT_FALSE(panel.isVisible());
        EXPECT_TRUE(waiting().isVisible());
        EXPECT_EQ(waiting().PLAYERNUM->Caption(), std::to_string(c.next));
        EXPECT_EQ(GameState().currentPlayer, c.player); // the host decides
        expectOneRefreshAndHide();
        if (!c.flags) {
            EXPECT_TRUE(link.reports.empty()); // no link to send on
            continue;
        }
        ASSERT_EQ(link.reports.size(), 1u);
        EXPECT_EQ(link.calls[0], "SendTurnReport " + std::to_string(c.player) + " " +
                                     std::to_string(c.hotseat) + " next " + std::to_string(c.next));
        const std::string& report = link.reports[0];
        // 7 characters of head, 131 crossroads of 3, 92 lots of 4 and a tail of 4: 7 + 393 + 368 +
        // 4 = 772.
        ASSERT_EQ(report.size(), 772u);
        std::string stages = "0000";
        stages[c.player - 1] = '3';
        EXPECT_EQ(report.substr(0, 7), "gam" + stages);
        // One digit for the owner and two for the units, padded with a zero: owner 2 with 7 units
        // gives "207". Crossroads n starts at 7 + (n - 1) * 3.
        EXPECT_EQ(report.substr(7, 3), "207");                 // crossroads 1
        EXPECT_EQ(report.substr(7 + 130 * 3, 3), "412");       // crossroads 131
        // Owner 3, stage 2 and the two-digit type 11. The lots follow the 393 characters of the
        // crossroads.
        EXPECT_EQ(report.substr(7 + 393 + 91 * 4, 4), "3211"); // lot 92
        EXPECT_EQ(report.substr(768), std::string("x") + c.flags);
    }
}

} // namespace
} // namespace torvane::test

namespace torvane::test {
namespace {

// The recorder throws from SendTurnReport, and the exception must not leave the click. The panel
// still closes, its clock stops and the waiting panel names player 4, just as after a report that
// got through.
TEST_F(EndOfTurnTest, AFailedReportLeavesTheTurnEndedAndTheWindowsUsable) {
    link.reportsFail = true;
    GameState().currentPlayer = 3;
    frmPlayer& panel = forms::Instance<frmPlayer3>();
    panel.InitForPlayer(0);
    // Starts the turn for real, so that the end has a running clock to stop.
    panel.BeginneZug();
    EXPECT_NO_THROW(click(panel.ImageBtn(3)));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(waiting().isVisible());
    EXPECT_EQ(waiting().PLAYERNUM->Caption(), "4");
    EXPECT_FALSE(panel.TurnTimer->Enabled());
}

} // namespace
} // namespace torvane::test
