// The host's setup with the real game server, computer players and same-screen
// links, all on 127.0.0.1; only the 3D view is a recorder.

#include "SetupFixture.h"

#include "GameLifecycle.h"
#include "Shares.h"
#include "TcpSocket.h"
#include "ViewServices.h"
#include "frmConHost.h"
#include "frmENGINE.h"
#include "frmMAIN.h"
#include "frmMDImain.h"
#include "frmPlayer.h"
#include "frmPlayerWait.h"

namespace torvane::test {
namespace {

class GameOverLoopback : public SetupScreenTest {
protected:
    void SetUp() override {
        SetupScreenTest::SetUp();
        // Long enough that an add can only end by the server's answer here.
        NetworkEndpoints().AddTimeoutMs = 60000;
    }

    frmConHost& server() { return forms::Instance<frmConHost>(); }
    // The setup as the main menu opens it, with a server that broadcasts quickly.
    void openSetup() {
        click(forms::Instance<frmMainMenu>().TextBtn(0));
        ASSERT_TRUE(host().isVisible());
        server().SetBroadcastPeriods(20, 20);
    }
    void addComputer(int slot) {
        choose(slot, 2);
        ASSERT_TRUE(WaitFor([&] { return !host().Adding(); }));
    }
    void addSameScreen(int slot, const std::string& name) {
        typeName(slot, name);
        ASSERT_TRUE(WaitFor([&] { return !host().Adding(); }));
    }
    // The real launch, with the view's window loaded first so that the recorder
    // stays the view: no engine starts, and the test ends the view itself.
    void launch() {
        forms::Instance<frmENGINE>();
        SetViewServices(&view);
        click(host().TextBtn(frmMenuMultiplayerHost::LaunchButton));
        ASSERT_EQ(view.calls.back(), "StartEngine");
        GetGameLifecycle()->ViewStarted();
    }
    void endTurn(int player) { click(TurnPanel(player).ImageBtn(3)); }
    bool toMove(int player) { return GameState().currentPlayer == player; }
    // The player's turn runs on his panel.
    bool plays(int player) {
        return toMove(player) && TurnPanel(player).isVisible() &&
               TurnPanel(player).TurnTimer->Enabled();
    }
    frmMDImain& main() { return forms::Instance<frmMDImain>(); }
};

TEST_F(GameOverLoopback, ALocalAddBeatenToItsSlotIsRefusedAtOnce) {
    struct Case {
        const char* what;
        bool computer;
    };
    for (const Case& add : {Case{"computer", true}, Case{"same-screen", false}}) {
        SCOPED_TRACE(add.what);
        messages.clear();
        openSetup();
        click(host().TextBtn(1)); // player 2's slot, still open
        ASSERT_TRUE(popupOpen());
        // A joiner whose connection comes just before the local player's gets it.
        net::TcpSocket early;
        early.Connect("127.0.0.1", Links().ServerPort());
        if (add.computer) {
            click(popup().TextBtn(2));
        } else {
            popup().TextBox->SetText("Dora");
            emit popup().TextBox->returnPressed();
        }
        ASSERT_TRUE(host().Adding());
        ASSERT_TRUE(WaitFor([&] { return !host().Adding(); }, 5000));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, Language().L_MPLAYER_GAMEFULL);
        EXPECT_EQ(slotCaptions(), (std::vector<std::string>{" ", "", ""}))
            << "the early joiner's slot is held for his name";
        EXPECT_EQ(GameSettings().Last_Used_Playername, "Ann");
        EXPECT_TRUE(server().IsSlotConnected(2)) << "the early joiner keeps his slot";
        EXPECT_FALSE(popupOpen());
        host().CancelSetup();
        settle();
    }
}

TEST_F(GameOverLoopback, ASilentConnectionHoldsASlotOnlyUntilTheJoinTimeOut) {
    openSetup();
    server().SetJoinTimeout(300);
    net::TcpSocket silent;
    silent.Connect("127.0.0.1", Links().ServerPort());
    ASSERT_TRUE(WaitFor([&] { return server().IsSlotConnected(2); }));
    EXPECT_EQ(slotCaptions(), (std::vector<std::string>{" ", "", ""}));
    EXPECT_EQ(host().Connected[1]->FillColor(), QColor(0, 255, 0));
    EXPECT_EQ(host().CurrentServerInfo().Players, 2);
    choose(1, 2); // the computer entry on the held slot adds nothing
    EXPECT_FALSE(host().Adding());
    ASSERT_TRUE(WaitFor([&] { return !server().IsSlotConnected(2); }));
    EXPECT_EQ(slotCaptions(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(host().Connected[1]->FillColor(), QColor(255, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return silent.State() == net::SocketState::Closed; }));
    addComputer(1);
    EXPECT_EQ(slotCaptions(),
              (std::vector<std::string>{"(CPU) " + Language().L_COLOR_GREEN, "", ""}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(GameOverLoopback, ALaunchLeavesTheSlotOfASilentConnectionEmpty) {
    openSetup();
    net::TcpSocket silent;
    silent.Connect("127.0.0.1", Links().ServerPort());
    ASSERT_TRUE(WaitFor([&] { return server().IsSlotConnected(2); }));
    launch();
    EXPECT_EQ(GameSettings().Player2_PlayerType, 0);
    EXPECT_FALSE(server().IsSlotConnected(2));
    endTurn(1);
    EXPECT_TRUE(WaitFor([&] { return toMove(1) && GameState().currentTurn == 2; }));
}

TEST_F(GameOverLoopback, ASameScreenPlayerWithTheLongestNameGetsHisTurnsThrough) {
    const std::string name(99, 'D');
    openSetup();
    addSameScreen(1, name);
    ASSERT_EQ(slotCaptions(), (std::vector<std::string>{name, "", ""}));
    // What follows a name this long within the link's pause still counts as the
    // name; a player is never that quick.
    WaitFor([&] { return !server().wsCommunicator(2).Framer().HasPending(); });
    launch();
    for (int round = 1; round <= 2; ++round) {
        endTurn(1);
        ASSERT_TRUE(WaitFor([&] { return toMove(2) && TurnPanel(2).isVisible(); }, 5000));
        endTurn(2);
        ASSERT_TRUE(
            WaitFor([&] { return toMove(1) && GameState().currentTurn == round + 1; }, 5000))
            << "round " << round;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(GameOverLoopback, ComputerAndSameScreenPlayersTakeTurnsThenASecondGameStartsClean) {
    openSetup();
    addComputer(1);
    addSameScreen(2, "Dora");
    ASSERT_EQ(slotCaptions(),
              (std::vector<std::string>{"(CPU) " + Language().L_COLOR_GREEN, "Dora", ""}));
    launch();
    ASSERT_TRUE(toMove(1));
    EXPECT_EQ(GameSettings().Player2_PlayerType, 2);
    EXPECT_EQ(GameSettings().Player3_PlayerType, 1);
    EXPECT_TRUE(server().IsComputerSlot(2));
    EXPECT_TRUE(server().IsSlotConnected(3) && !server().IsComputerSlot(3));

    endTurn(1);
    // The computer plays on its own link, then player 3's same-screen link starts
    // his panel; the server takes each report only from the link of the player to move.
    ASSERT_TRUE(WaitFor([&] { return toMove(3) && TurnPanel(3).isVisible(); }, 5000))
        << "player to move: " << int(GameState().currentPlayer);
    EXPECT_EQ(GameState().currentTurn, 1);
    endTurn(3);
    ASSERT_TRUE(WaitFor([&] { return toMove(1) && TurnPanel(1).isVisible(); }, 5000));
    EXPECT_EQ(GameState().currentTurn, 2);
    EXPECT_TRUE(messages.empty());

    // The view ends: the menu comes back, and the game's windows and links go.
    SharesHeld(1, 2) = 5;
    GameState().SetKredit(1, 800);
    GetGameLifecycle()->ViewEnded();
    settle();
    EXPECT_TRUE(forms::Instance<frmMainMenu>().isVisible());
    EXPECT_FALSE(forms::IsLoaded<frmMenuMultiplayerHost>());
    EXPECT_FALSE(forms::IsLoaded<frmConHost>());
    EXPECT_FALSE(forms::IsLoaded<frmMAIN>());

    // A fresh setup: open slots, no old link on the new server.
    openSetup();
    EXPECT_EQ(slotCaptions(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(host().Option(4), "120");
    for (int slot = 2; slot <= 4; ++slot)
        EXPECT_FALSE(server().IsSlotConnected(slot)) << slot;
    addComputer(2);
    EXPECT_EQ(slotCaptions(),
              (std::vector<std::string>{"", "(CPU) " + Language().L_COLOR_BLUE, ""}));
    launch();
    EXPECT_EQ(SharesHeld(1, 2), 0);
    EXPECT_EQ(GameState().GetKredit(1), 0);
    EXPECT_EQ(GameState().currentTurn, 1);
    EXPECT_TRUE(toMove(1));
    EXPECT_EQ(GameSettings().Player2_PlayerType, 0);
    EXPECT_EQ(GameSettings().Player3_PlayerType, 2);
    endTurn(1);
    ASSERT_TRUE(WaitFor([&] { return toMove(1) && GameState().currentTurn == 2; }, 5000));
    EXPECT_TRUE(messages.empty());
}

// A win stops the turn passing; a load starts it again from the saved player, and
// a load during a turn calls that turn back.
TEST_F(GameOverLoopback, ALoadAfterAWinPlaysOnFromTheSavedPlayer) {
    main().Show(); // the game's windows inside, its file menu enabled at the launch
    openSetup();
    addComputer(1);
    addSameScreen(2, "Dora");
    launch();
    ASSERT_TRUE(plays(1));
    main().SaveGame->trigger();

    GameState().SetWinPart(1, 4);
    endTurn(1);
    ASSERT_TRUE(toMove(0));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Win!");
    main().LoadGame->trigger();
    ASSERT_TRUE(plays(1));
    EXPECT_EQ(GameState().GetWinPart(1), 0);
    endTurn(1);
    ASSERT_TRUE(WaitFor([&] { return plays(3); }, 5000))
        << "player to move: " << int(GameState().currentPlayer);

    // Player 3's turn is called back; his link takes his next turn as ever.
    main().LoadGame->trigger();
    ASSERT_TRUE(plays(1));
    EXPECT_TRUE(TurnPanel(3).isHidden());
    EXPECT_FALSE(TurnPanel(3).TurnTimer->Enabled());
    endTurn(1);
    ASSERT_TRUE(WaitFor([&] { return plays(3); }, 5000));

    main().SaveGame->trigger();
    GameState().SetWinPart(3, 4);
    endTurn(3);
    ASSERT_TRUE(WaitFor([&] { return messages.size() == 2; }, 5000));
    EXPECT_TRUE(toMove(0));
    main().LoadGame->trigger();
    EXPECT_EQ(forms::Instance<frmPlayerWait>().PLAYERNUM->Caption(), "3");
    ASSERT_TRUE(WaitFor([&] { return plays(3); }, 5000));
    endTurn(3);
    ASSERT_TRUE(WaitFor([&] { return plays(1); }, 5000));
    EXPECT_EQ(messages.size(), 2u);
}

} // namespace
} // namespace torvane::test
