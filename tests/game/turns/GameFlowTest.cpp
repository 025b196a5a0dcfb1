/*
 * Plays longer stretches of a game across several windows: a solo game up to its win, the clearing
 * away after a game, the waiting countdown and the set-up of a computer player. State passes
 * between the steps through the global game state and the default form instances, so the order of
 * the steps within a test matters.
 */
#include "TurnsFixture.h"

#include "ControlDriver.h"
#include "GameWindows.h"
#include "Highscore.h"
#include "frmMAIN.h"
#include "frmPlayer.h"
#include "frmPlayerWait.h"

namespace torvane::test {
namespace {

using GameFlowTest = TurnsTest;

TEST_F(GameFlowTest, PlayerOneAlonePlaysTurnAfterTurnToAWin) {
    GameSettings().HighscoreEntry = true;
    forms::Instance<frmMAIN>().Show();
    frmPlayer& panel = forms::Instance<frmPlayer1>();
    // Loading the panel has already started turn 1, so this amount includes that turn's payout and
    // each later one must exceed it.
    int64_t money = panel.Stock(StockLabel::GELD);
    for (int turn = 2; turn <= 4; ++turn) {
        click(panel.ImageBtn(3));
        EXPECT_EQ(GameState().currentTurn, turn);
        EXPECT_GT(panel.Stock(StockLabel::GELD), money) << "each turn pays the share value";
        money = panel.Stock(StockLabel::GELD);
        EXPECT_FALSE(forms::Instance<frmPlayerWait>().isVisible());
    }
    // Set only after the three ordinary ends, so the win falls in turn 4, the number expected in
    // the record.
    GameState().SetWinPart(1, 4);
    click(panel.ImageBtn(3));
    // One box in the whole game also shows that the earlier turn ends raised none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(GameState().currentPlayer, 0);
    auto records = ParseHighscoreRecords(folder.read("menu.trv"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Anna");
    EXPECT_EQ(records[0].turns, 4);
    EXPECT_EQ(std::stoi(records[0].points), CurrentShareValue(1));
}

TEST_F(GameFlowTest, FinishedGameStopsItsTimersAndTheNextGameGetsFreshWindows) {
    frmPlayer& panel = forms::Instance<frmPlayer1>();
    frmPlayerWait& waiting = forms::Instance<frmPlayerWait>();
    waiting.ShowFor(2);
    frmMAIN& main = forms::Instance<frmMAIN>();
    // Moves the game clock off zero, so that "0:00:00" at the end can only come from a new window.
    main.GameTime->tick();
    StopTurnTimers();
    EXPECT_FALSE(panel.TurnTimer->Enabled());
    EXPECT_FALSE(waiting.Timer1->Enabled());
    EXPECT_EQ(link.calls.back(), "StopTimers");

    UnloadGameWindows();
    // Qt carries out deferred deletes from an event loop. None runs in this test, so they are
    // delivered by hand before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(forms::IsLoaded<frmPlayer1>());
    EXPECT_FALSE(forms::IsLoaded<frmPlayerWait>());
    EXPECT_FALSE(forms::IsLoaded<frmMAIN>());
    // An observer still registered here would outlive the windows of the finished game.
    EXPECT_EQ(GetBoardObserver(), nullptr);
    EXPECT_EQ(forms::Instance<frmMAIN>().lblGameTime1->Caption(), "0:00:00");
}

TEST_F(GameFlowTest, WaitingBarCountsDownToZeroAndStays) {
    GameSettings().TurnTimeLimit = 30;
    frmPlayerWait& waiting = forms::Instance<frmPlayerWait>();
    waiting.ShowFor(4);
    // One tick more than the limit of 30: the bar must stop at 0 and not go below it.
    for (int tick = 0; tick < 31; ++tick)
        waiting.Timer1->tick();
    EXPECT_EQ(waiting.TurnTime->Value(), 0);
    EXPECT_EQ(waiting.PLAYERNUM->Caption(), "4");
}

TEST_F(GameFlowTest, ComputerPlayerInstancesArePlainObjectsHandedToTheLink) {
    Language().L_BUILD_OELPLATTFORM = "Ölplattform";
    frmPlayerWait computer;
    // The recorder reads EigeneNummer at the moment of the call, so the text
    // "ConnectComputerPlayer 3" shows that the number is set before the object is handed over. The
    // language text above must be set earlier still, as the load copies it into the building
    // names.
    computer.InitForAI(3); // runs the load first
    EXPECT_EQ(computer.EigeneNummer, 3);
    EXPECT_EQ(link.calls.back(), "ConnectComputerPlayer 3");
    EXPECT_FALSE(computer.isVisible());
    EXPECT_FALSE(computer.concompl);
    EXPECT_EQ(computer.GebaeudeWasser[2], "Ölplattform");
    EXPECT_EQ(computer.NamenWasser[2], "Ölplattform");
    EXPECT_FALSE(forms::IsLoaded<frmPlayerWait>()) << "the default instance stays unloaded";
}

} // namespace
} // namespace torvane::test
