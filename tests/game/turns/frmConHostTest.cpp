/*
 * Tests the host side of the network game, frmConHost, with raw client links on the same machine.
 * The lobby tests follow a link from connecting, which holds a slot, to its name, its time-out or
 * the launch, after which joins are refused. HostGame seats three joined players and launches; its
 * tests send turn reports, close links, load games and read broadcasts. Results are read from the
 * global game state, from the recorded lobby, window and view calls, and from the bytes each peer
 * received.
 */
#include "LinkFixture.h"

#include "ComputerPlayer.h"
#include "GameMessages.h"
#include "Shares.h"
#include "frmPlayerWait.h"

namespace torvane::test {
namespace {

using HostLobby = LinkTest;

// The held slot is sent as a name of one blank, "01 ", and the other two as "00". After the time
// "120" come the digits 110102: the first 1 is the "yes" set here, the fifth, 0, says not started,
// and the last is the receiver's own slot 2.
TEST_F(HostLobby, BroadcastsTheLobbyOnEachSlotWithItsNumber) {
    lobby.textOpt[5] = "yes";
    startHost();
    RawPeer peer(port()); // connected, no name yet: slot 2, held for him
    ASSERT_TRUE(WaitFor([&] { return peer.received.size() >= 25; }));
    EXPECT_EQ(peer.received.substr(0, 25), "rom04Host01 0000120110102");
}

// textOpt and the SlotFilled calls count from 0, so slot 2 is entry 1. The first link holds slot 2
// from the moment it connects, which is why Ben, whose name comes sooner, lands in entry 2.
TEST_F(HostLobby, PlacesJoinersInFreeSlotsAndRefusesTheFourth) {
    startHost();
    RawPeer first(port());
    RawPeer second(port()); // before the first has sent his name: not on slot 2
    second.send("romBen");
    ASSERT_TRUE(WaitFor([&] { return lobby.textOpt[2] == "Ben"; }));
    first.send("romAnna");
    ASSERT_TRUE(WaitFor([&] { return lobby.textOpt[1] == "Anna"; }));
    auto third = join("Cleo", 4);
    EXPECT_EQ(lobby.textOpt[3], "Cleo");
    EXPECT_EQ(lobby.calls,
              (std::vector<std::string>{"SlotFilled 2", "SlotFilled 1", "SlotFilled 3"}));

    // With slots 2 to 4 taken, the next link gets the bare word "full" and is closed, and no name
    // in the lobby changes.
    RawPeer fourth(port());
    fourth.send("romDan");
    ASSERT_TRUE(WaitFor([&] { return fourth.closed; }));
    EXPECT_EQ(fourth.received, "full");
    EXPECT_EQ(lobby.textOpt[1], "Anna");
}

// A name's length travels as two digits, so 99 characters is the most that fits. An empty name and
// one that claims to be a computer both become the plain colour of the slot: Blue for 3, Yellow
// for 4.
TEST_F(HostLobby, NamesAreCutEmptyNamesAndForeignComputersGetTheSlotColour) {
    startHost();
    auto longName = join(std::string(120, 'n'), 2);
    EXPECT_EQ(lobby.textOpt[1], std::string(99, 'n'));
    auto empty = join("", 3);
    EXPECT_EQ(lobby.textOpt[2], "Blue");
    auto fakeComputer = join("(CPU) Yellow", 4);
    EXPECT_EQ(lobby.textOpt[3], "Yellow");
    EXPECT_FALSE(forms::Instance<frmConHost>().IsComputerSlot(4));
}

// The number given to InitForAI picks the colour, not the seat: 3 gives Blue, yet the link takes
// the first free slot, 2. The "(CPU)" name is accepted here because the link is the program's own.
TEST_F(HostLobby, OwnComputerPlayerJoinsUnderItsColour) {
    startHost();
    InitForAI(3);
    ASSERT_TRUE(WaitFor([&] { return joins(2) > 0; }));
    EXPECT_TRUE(AIPlayer(3).concompl);
    EXPECT_EQ(lobby.textOpt[1], "(CPU) Blue");
    EXPECT_TRUE(forms::Instance<frmConHost>().IsComputerSlot(2));
}

// A panel created directly, outside the AIPlayer set, joins the same way; 4 gives Yellow in slot
// 2. The test owns the panel and deletes it.
TEST_F(HostLobby, AWaitingPanelInstanceBecomesAComputerThroughTheTurnsLink) {
    startHost();
    auto* computer = new frmPlayerWait();
    computer->InitForAI(4);
    ASSERT_TRUE(WaitFor([&] { return computer->concompl && joins(2) > 0; }));
    EXPECT_EQ(lobby.textOpt[1], "(CPU) Yellow");
    EXPECT_TRUE(forms::Instance<frmConHost>().IsComputerSlot(2));
    delete computer;
}

TEST_F(HostLobby, ASilentLinkHoldsItsSlotOnlyUntilTheJoinTimeOut) {
    frmConHost& host = startHost();
    host.SetJoinTimeout(300);
    RawPeer silent(port());
    ASSERT_TRUE(WaitFor([&] { return host.IsSlotConnected(2); }));
    // One blank marks a slot that is held without a name, while an empty text means free. The
    // lobby message relies on this difference too.
    EXPECT_EQ(lobby.textOpt[1], " ") << "a slot a link holds never reads as open";
    EXPECT_TRUE(lobby.connected[1]);
    // Joins while the silent link still holds slot 2 and so gets slot 3; after the time-out slot 2
    // is free again and Ben receives it.
    auto anna = join("Anna", 3);
    ASSERT_TRUE(WaitFor([&] { return silent.closed; }));
    EXPECT_EQ(lobby.textOpt[1], "");
    EXPECT_FALSE(lobby.connected[1]);
    EXPECT_FALSE(host.IsSlotConnected(2));
    auto ben = join("Ben", 2);
    // Twice the 300 ms time-out, so a timer still running for a named player would have fired by
    // now.
    RunEventsFor(600); // players who said their names are not timed out
    EXPECT_EQ(lobby.textOpt[1], "Ben");
    EXPECT_EQ(lobby.textOpt[2], "Anna");
    EXPECT_FALSE(anna->closed || ben->closed);
}

TEST_F(HostLobby, TheLaunchFreesTheSlotOfALinkThatNeverSaidItsName) {
    frmConHost& host = startHost();
    auto anna = join("Anna", 2);
    RawPeer silent(port());
    ASSERT_TRUE(WaitFor([&] { return lobby.textOpt[2] == " "; }));
    // No join time-out is set in this test: marking the game as started is what frees slot 3 at
    // once, while the named player in slot 2 stays connected.
    host.MarkStarted();
    EXPECT_EQ(lobby.textOpt[2], "");
    EXPECT_FALSE(host.IsSlotConnected(3));
    EXPECT_TRUE(host.IsSlotConnected(2));
    EXPECT_TRUE(WaitFor([&] { return silent.closed; }));
}

// Destroying the peer closes its link. Before the launch this empties the slot, so the next joiner
// takes 3 again; after the launch a lost player's name stays, as the lost link tests show.
TEST_F(HostLobby, APlayerLeavingTheLobbyFreesHisSlot) {
    startHost();
    auto anna = join("Anna", 2);
    auto ben = join("Ben", 3);
    ben.reset();
    ASSERT_TRUE(WaitFor([&] { return lobby.textOpt[2].empty(); }));
    EXPECT_FALSE(lobby.connected[2]);
    auto cleo = join("Cleo", 3);
    EXPECT_EQ(lobby.textOpt[2], "Cleo");
}

TEST_F(HostLobby, TheLastLobbyMessageCarriesStartedAndJoinsAfterTheLaunchAreRefused) {
    frmConHost& host = startHost();
    auto anna = join("Anna", 2);
    LaunchSettings({1, 0, 0});
    host.Launch();
    // Timer1 going off marks the end of the lobby broadcasts; the 60 ms after it let the last
    // message reach the peer before its bytes are read.
    ASSERT_TRUE(WaitFor([&] { return !host.Timer1.Enabled(); }));
    RunEventsFor(60);
    const std::string last = anna->received.substr(anna->received.rfind("rom"));
    // The last two digits are the started flag and the receiver's slot, so "12" tells slot 2 that
    // the game has begun.
    EXPECT_EQ(last.substr(last.size() - 2), "12");
    anna->received.clear();
    // After the launch a rename on an old link is ignored without an answer, while a new link is
    // told "full" and closed.
    anna->send("romRenamed");
    RawPeer late(port());
    late.send("romLate");
    ASSERT_TRUE(WaitFor([&] { return late.closed; }));
    EXPECT_EQ(late.received, "full");
    EXPECT_EQ(lobby.textOpt[1], "Anna");
    EXPECT_EQ(anna->received, "");
}

// "ro" alone is not yet a known message start. The host must keep the two bytes over the 300 ms
// gap and count the finished "romAnna" as one join.
TEST_F(HostLobby, AJoinWhoseFirstBytesComeEarlyIsStillAJoin) {
    startHost();
    RawPeer peer(port());
    SendApart(peer, "ro", "mAnna", 300);
    ASSERT_TRUE(WaitFor([&] { return lobby.textOpt[1] == "Anna"; }));
    EXPECT_EQ(joins(2), 1);
}

// --- Turn reports -------------------------------------------------------

// A launched game of four humans on raw links, player 2 to move.
class HostGame : public LinkTest {
protected:
    // Each join waits for its slot before the next begins, so the index in peers equals the player
    // number. Entries 0 and 1 stay empty, as player 1 is the host himself.
    void SetUp() override {
        LinkTest::SetUp();
        startHost();
        peers[2] = join("Anna", 2);
        peers[3] = join("Ben", 3);
        peers[4] = join("Cleo", 4);
    }
    // The three values say whether players 2, 3 and 4 take part. The turn is set to player 2 by
    // hand after the launch.
    void launch(Players players) {
        LaunchSettings(players);
        forms::Instance<frmConHost>().Launch();
        GameState().currentPlayer = 2;
    }
    // Player k's report with crossroads 5 his, 7 units.
    static std::string report(int k, bool noCredit = false, uint8_t stage = 0) {
        // WinParts counts from 0, so player k's stage is entry k - 1. The 7 units on crossroads 5
        // are the mark that applied() looks for.
        TurnReportMessage message;
        message.Board = CaptureBoardState();
        message.Board.Kreuzungen[4] = {static_cast<uint8_t>(k), 7};
        message.Board.WinParts[k - 1] = stage;
        message.Sender = static_cast<uint8_t>(k);
        message.NoCredit = noCredit;
        return WriteTurnReportMessage(message);
    }
    static bool applied() { return Kreuzungen[5].Einheiten == 7; }

    // Owned by pointer so that a test can close one player's link by resetting his entry.
    std::unique_ptr<RawPeer> peers[5];
};

struct ReportCase {
    const char* name;
    std::function<void(HostGame&, std::unique_ptr<RawPeer>*)> send;
    bool launched;
    // Counts the "ShowWaitingPanel 3" calls. Checking the number and not only the board catches a
    // report that is taken twice.
    int appliedCount; // 1: taken once, the turn passes to 3
};

// Cases print by name: the whole record would show its padding bytes.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

std::string withByte(std::string bytes, size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

// Message index of the payload position p.
constexpr size_t at(size_t p) {
    return p + 2;
}

class HostReports : public HostGame, public ::testing::WithParamInterface<ReportCase> {
public:
    // The fixture's report() is protected; this public door lets the free functions and the
    // lambdas of the case table use it.
    static std::string Report(int k) { return report(k); }
};

TEST_P(HostReports, OnlyAWholeValidReportOfThePlayerToMoveIsTaken) {
    // Without Launch() the settings and the player to move are the same as in a launched game, so
    // the missing launch is the only reason left to refuse the report.
    if (GetParam().launched)
        launch({1, 1, 1});
    else
        LaunchSettings({1, 1, 1}), GameState().currentPlayer = 2;
    int passes = 0;
    GetParam().send(*this, peers);
    // Also needed for the refused cases: nothing visible happens there, so the test can only give
    // the host time to do the wrong thing.
    RunEventsFor(250);
    for (const std::string& call : windows.calls)
        passes += call == "ShowWaitingPanel 3";
    EXPECT_EQ(applied(), GetParam().appliedCount > 0);
    EXPECT_EQ(passes, GetParam().appliedCount);
    if (GetParam().appliedCount == 0) {
        EXPECT_NE(GameState().currentPlayer, 3);
    }
}

// Player 2's report in two parts, cut at `at`, the second `gapMs` after the first.
std::function<void(HostGame&, std::unique_ptr<RawPeer>*)> splitReport(size_t at, int gapMs) {
    return [at, gapMs](HostGame&, std::unique_ptr<RawPeer>* p) {
        const std::string r = HostReports::Report(2);
        SendApart(*p[2], r.substr(0, at), r.substr(at), gapMs);
    };
}

// Player 2's report cut to length, the link's pause, then his whole report.
std::function<void(HostGame&, std::unique_ptr<RawPeer>*)> cutShortThenWhole(size_t length) {
    return [length](HostGame&, std::unique_ptr<RawPeer>* p) {
        SendApart(*p[2], HostReports::Report(2).substr(0, length), HostReports::Report(2));
    };
}

// The refused cases change one thing each: the sender, the time, the length or one field. The ones
// taken once test how the bytes are split or joined. In TwoInOneWrite the second report finds the
// turn already at player 3 and is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostReports,
    ::testing::Values(
        ReportCase{"Valid", [](HostGame&, auto* p) { p[2]->send(HostReports::Report(2)); }, true,
                   1},
        ReportCase{"OtherSlot", [](HostGame&, auto* p) { p[3]->send(HostReports::Report(3)); },
                   true, 0},
        ReportCase{"BeforeTheLaunch",
                   [](HostGame&, auto* p) { p[2]->send(HostReports::Report(2)); }, false, 0},
        ReportCase{"AfterAWin",
                   [](HostGame&, auto* p) {
                       // 0 is the value the game holds after a win, when no player is to move; a
                       // late report must not start the turns again.
                       GameState().currentPlayer = 0;
                       p[2]->send(HostReports::Report(2));
                   },
                   true, 0},
        ReportCase{"Short771",
                   [](HostGame&, auto* p) { p[2]->send(HostReports::Report(2).substr(0, 771)); },
                   true, 0},
        ReportCase{"Letters",
                   [](HostGame&, auto* p) {
                       // Position 18 is the first units digit of crossroads 5, so a letter there
                       // cannot be read as a number.
                       p[2]->send(withByte(HostReports::Report(2), at(5 * 3 + 3), 'a'));
                   },
                   true, 0},
        ReportCase{"Owner7",
                   [](HostGame&, auto* p) {
                       // Position 17 is the owner of crossroads 5, and 7 is beyond the four
                       // players.
                       p[2]->send(withByte(HostReports::Report(2), at(5 * 3 + 2), '7'));
                   },
                   true, 0},
        ReportCase{"Level0",
                   [](HostGame&, auto* p) {
                       p[2]->send(withByte(HostReports::Report(2), at(4 * 20 + 395), '0'));
                   },
                   true, 0},
        ReportCase{"Kind14",
                   [](HostGame&, auto* p) {
                       // A kind takes two digits, so both are replaced to write 14; one digit
                       // alone would give another number.
                       std::string r = HostReports::Report(2);
                       r[at(4 * 20 + 396)] = '1', r[at(4 * 20 + 397)] = '4';
                       p[2]->send(r);
                   },
                   true, 0},
        ReportCase{
            "OthersFlag",
            [](HostGame&, auto* p) { p[2]->send(HostReports::Report(2).substr(0, 769) + "010"); },
            true, 0},
        ReportCase{"Short771ThenWholeAfterAPause", cutShortThenWhole(771), true, 1},
        ReportCase{"ComputersLengthThenWholeAfterAPause", cutShortThenWhole(769), true, 1},
        ReportCase{"Short771AndWholeInOneWrite",
                   [](HostGame&, auto* p) {
                       // The stub is one byte short of a report, so the next report's first byte
                       // falls where its last one is missing. The host must recognize the head at
                       // index 771 and start over from there.
                       p[2]->send(HostReports::Report(2).substr(0, 771) + HostReports::Report(2));
                   },
                   true, 1},
        ReportCase{"SplitOverTwoWrites", splitReport(400, 50), true, 1},
        ReportCase{"RestAfterThePause", splitReport(400, PastThePauseMs), true, 1},
        ReportCase{"RestThreeSecondsLate", splitReport(400, 3000), true, 1},
        ReportCase{"OnlyItsXAndFlagsLate", splitReport(768, PastThePauseMs), true, 1},
        ReportCase{
            "TwoInOneWrite",
            [](HostGame&, auto* p) { p[2]->send(HostReports::Report(2) + HostReports::Report(2)); },
            true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A join whose name is as long as a name may be, or longer, leaves the link
// reading the name changes and reports that follow.
class LongJoinName : public HostGame, public ::testing::WithParamInterface<size_t> {
protected:
    // Calls the set-up of LinkTest and leaves out the one of HostGame, because the long name must
    // be the first join and get slot 2.
    void SetUp() override {
        LinkTest::SetUp();
        startHost();
    }
};

TEST_P(LongJoinName, NameChangesAndReportsStillArrive) {
    frmConHost& host = forms::Instance<frmConHost>();
    const size_t length = GetParam();
    peers[2] = join(std::string(length, 'n'), 2);
    EXPECT_EQ(lobby.textOpt[1], std::string(std::min<size_t>(length, 99), 'n'));
    // Lets the link finish with the long join first; "romBob" sent while bytes were still pending
    // could be read as more of that name.
    WaitFor([&] { return !host.wsCommunicator(2).Framer().HasPending(); });
    peers[2]->send("romBob");
    ASSERT_TRUE(WaitFor([&] { return lobby.textOpt[1] == "Bob"; }));
    // Player 2 is the only other player, so his report passes the turn back to 1.
    launch({1, 0, 0});
    peers[2]->send(report(2));
    ASSERT_TRUE(WaitFor([] { return GameState().currentPlayer == 1; }));
    EXPECT_TRUE(applied());
}

// One below the limit of 99, exactly on it, and far beyond it, where 201 characters are cut off.
INSTANTIATE_TEST_SUITE_P(Lengths, LongJoinName, ::testing::Values(98u, 99u, 300u));

// The host trusts a report only for its sender's own stage: player 2 goes to 3, while player 3
// keeps the 2 set here and player 1 keeps 0, although the message gives both a 4.
TEST_F(HostGame, OnlyTheSendersStageIsTaken) {
    launch({1, 1, 1});
    GameState().SetWinPart(3, 2);
    TurnReportMessage message{CaptureBoardState(), 2, false, false};
    message.Board.WinParts = {4, 3, 4, 4};
    std::string bytes = WriteTurnReportMessage(message);
    // Position 3 is player 3's stage, index 5. It is set in the finished bytes so that the foreign
    // stage is really on the wire.
    bytes[at(3)] = '4'; // a stage written for player 3 as well
    peers[2]->send(bytes);
    ASSERT_TRUE(WaitFor([] { return GameState().currentPlayer == 3; }));
    EXPECT_EQ(GameState().GetWinPart(2), 3);
    EXPECT_EQ(GameState().GetWinPart(3), 2);
    EXPECT_EQ(GameState().GetWinPart(1), 0);
}

// Who is present, who reports with which flag and stage, and what follows.
struct PassingCase {
    const char* name;
    Players players;
    int current;
    bool noCredit;
    uint8_t stage;
    // The stage the host already holds for player 2, set before the report, to show that only the
    // reporter's own stage can win.
    uint8_t hostStageOf2;
    int nextPlayer;
    std::vector<std::string> windowCalls;
    std::string win; // the WinMessage the links get, "" for none
};

void PrintTo(const PassingCase& c, std::ostream* os) { *os << c.name; }

class HostPassing : public HostGame, public ::testing::WithParamInterface<PassingCase> {};

TEST_P(HostPassing, PassesToTheNextPresentPlayerOrWins) {
    const PassingCase& c = GetParam();
    launch(c.players);
    GameState().currentPlayer = static_cast<uint8_t>(c.current);
    GameState().SetWinPart(2, c.hostStageOf2);
    // The points of turn 1, which the win message and the box quote: player 3 with 7450 gives
    // "win37450".
    ShareHistory(c.current, 1) = 7450;
    peers[c.current]->send(report(c.current, c.noCredit, c.stage));
    ASSERT_TRUE(WaitFor([&] { return GameState().currentPlayer != c.current; }));
    RunEventsFor(50);
    EXPECT_EQ(GameState().currentPlayer, c.nextPlayer);
    // The turn count rises only when play comes back to player 1. After a win the next player is 0
    // and the count stays at 1.
    EXPECT_EQ(GameState().currentTurn, c.nextPlayer == 1 ? 2 : 1);
    EXPECT_EQ(windows.calls, c.windowCalls);
    EXPECT_EQ(view.calls, std::vector<std::string>{"UpdateSettings False"});
    if (!c.win.empty()) {
        ASSERT_TRUE(WaitFor([&] { return peers[4]->received.find(c.win) != std::string::npos; }));
        EXPECT_FALSE(forms::Instance<frmConHost>().Timer2.Enabled());
        EXPECT_EQ(boxes, std::vector<std::string>{"Win!: Ben wins! Turns 1, 7450 points!"});
    }
}

// A win needs both stage 4 and the no-credit flag in the same report; the last three cases each
// miss one of these for the player who reports. The first four cases show that absent players are
// skipped and that play wraps from 4 to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostPassing,
    ::testing::Values(
        PassingCase{"FourPlayers", {1, 1, 1}, 2, false, 0, 0, 3, {"ShowWaitingPanel 3"}, ""},
        PassingCase{"ThreeAbsent", {1, 0, 1}, 2, false, 0, 0, 4, {"ShowWaitingPanel 4"}, ""},
        PassingCase{"OnlyTwo", {1, 0, 0}, 2, false, 0, 0, 1, {"BeginneZug 1"}, ""},
        PassingCase{"FromFour", {1, 1, 1}, 4, false, 0, 0, 1, {"BeginneZug 1"}, ""},
        PassingCase{"ThreeWins", {1, 1, 1}, 3, true, 4, 0, 0, {}, "win37450"},
        PassingCase{
            "OthersStageWinsNothing", {1, 1, 1}, 3, true, 3, 4, 4, {"ShowWaitingPanel 4"}, ""},
        PassingCase{"CreditWinsNothing", {1, 1, 1}, 3, false, 4, 0, 4, {"ShowWaitingPanel 4"}, ""},
        PassingCase{
            "StageThreeWinsNothing", {1, 1, 1}, 2, true, 3, 0, 3, {"ShowWaitingPanel 3"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Lost links ---------------------------------------------------------

struct LostCase {
    const char* name;
    Players players;
    int current;
    int leaving;
    int nextPlayer;
    int turn;
};

void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

class HostLostLink : public HostGame, public ::testing::WithParamInterface<LostCase> {};

// Losing a link sets the player's type to 0. The turn moves only if it was his: with player 2 to
// move and 3 leaving it stays at 2; with 4 leaving on his own turn it goes to 1 and turn 2 begins.
TEST_P(HostLostLink, ALostPlayerIsSkippedAndHisTurnPasses) {
    const LostCase& c = GetParam();
    launch(c.players);
    GameState().currentPlayer = static_cast<uint8_t>(c.current);
    peers[c.leaving].reset();
    ASSERT_TRUE(WaitFor([&] { return GameSettings().PlayerType(c.leaving) == 0; }));
    EXPECT_EQ(GameState().currentPlayer, c.nextPlayer);
    EXPECT_EQ(GameState().currentTurn, c.turn);
    EXPECT_EQ(windows.calls.front(), "SetMainConnected " + std::to_string(c.leaving) + " red");
    // The name stays in the lobby texts after the launch, unlike in the lobby phase, where a
    // leaving player's entry is emptied.
    EXPECT_EQ(lobby.textOpt[c.leaving - 1].empty(), false);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostLostLink,
                         ::testing::Values(LostCase{"OtherPlayersTurn", {1, 1, 1}, 2, 3, 2, 1},
                                           LostCase{"OwnTurnNextPresent", {1, 1, 1}, 2, 2, 3, 1},
                                           LostCase{"OwnTurnBackToOne", {1, 0, 0}, 2, 2, 1, 2},
                                           LostCase{"FromFour", {1, 1, 1}, 4, 4, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The report must be read before the close is handled. It passes the turn to 3, and the close then
// finds that the turn is no longer player 2's, so it does not move on to 4.
TEST_F(HostGame, AReportFollowedAtOnceByACloseMovesTheTurnOnce) {
    launch({1, 1, 1});
    peers[2]->send(report(2));
    peers[2].reset();
    ASSERT_TRUE(WaitFor([] { return GameSettings().PlayerType(2) == 0; }));
    RunEventsFor(50);
    EXPECT_TRUE(applied());
    EXPECT_EQ(GameState().currentPlayer, 3);
}

TEST_F(HostGame, AfterALostPlayersLinkTheNextReportSkipsHim) {
    launch({1, 1, 1});
    peers[3].reset();
    ASSERT_TRUE(WaitFor([] { return GameSettings().PlayerType(3) == 0; }));
    peers[2]->send(report(2));
    ASSERT_TRUE(WaitFor([] { return GameState().currentPlayer == 4; }));
}

// A load: what waits is taken first, a turn at another machine cannot be called
// back, and after a win those machines have left.
TEST_F(HostGame, ALoadWaitsForOtherMachinesTurnsAndPassesTurnsAgainAfterAWin) {
    launch({1, 1, 1});
    frmConHost& host = forms::Instance<frmConHost>();
    peers[2]->send(report(2));
    // Called with no event loop run in between: PrepareLoad itself takes the waiting report, which
    // passes the turn to Ben, player 3, and that is why the refusal names him.
    EXPECT_EQ(host.PrepareLoad(),
              "Ben is playing a turn at another machine; load the game when it has ended.");
    EXPECT_TRUE(applied());
    GameState().currentPlayer = 1;
    EXPECT_EQ(host.PrepareLoad(), "");

    GameState().currentPlayer = 3;
    // Stage 4 without credit wins the game. The host then sets the other players to absent and
    // stops the state broadcast.
    peers[3]->send(report(3, true, 4));
    ASSERT_TRUE(WaitFor([] { return GameState().currentPlayer == 0; }));
    for (int player = 2; player <= 4; ++player)
        EXPECT_EQ(GameSettings().PlayerType(player), 0) << player;
    EXPECT_FALSE(host.Timer2.Enabled());

    windows.calls.clear();
    GameState().currentPlayer = 1; // as the load leaves it
    // With player 1 to move and no turn running here, all four turns are withdrawn before his
    // begins, and the broadcast timer runs again.
    host.ResumeAfterLoad();
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{"WithdrawTurn 1", "WithdrawTurn 2", "WithdrawTurn 3",
                                        "WithdrawTurn 4", "BeginneZug 1"}));
    EXPECT_TRUE(host.Timer2.Enabled());

    // A load naming the player whose turn runs here lets it go on, with no second income.
    windows.calls.clear();
    // Says that player 1's turn is already running in the windows, so the resume neither withdraws
    // it nor begins it anew.
    windows.running = 1;
    host.ResumeAfterLoad();
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{"WithdrawTurn 2", "WithdrawTurn 3", "WithdrawTurn 4"}));
}

TEST_F(HostGame, TheStateBroadcastIs769BytesAndStopsAtTheViewsEnd) {
    launch({1, 1, 1});
    frmConHost& host = forms::Instance<frmConHost>();
    // Short periods keep the test quick; the timer is switched on by hand so that the first state
    // comes without waiting for the usual rhythm.
    host.SetBroadcastPeriods(20, 20);
    host.Timer2.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return peers[3]->received.find("gam") != std::string::npos; }));
    // The wait above ends as soon as "gam" is seen; these 40 ms let the rest of the 769 bytes
    // arrive before they are cut out and read.
    RunEventsFor(40);
    const std::string& got = peers[3]->received;
    const size_t first = got.find("gam");
    EXPECT_TRUE(ReadGameStateMessage(got.substr(first, GameStateMessageLength)).ok());
    // The last byte of a state is the digit of the player to move, here 2.
    EXPECT_EQ(got[first + GameStateMessageLength - 1], '2');
    StopGameLinks();
    RunEventsFor(50); // what was on its way before the end
    // Cleared only after the 50 ms, so whatever is found later was sent after the links were
    // stopped. The report then shows the other direction: it is no longer applied either.
    peers[3]->received.clear();
    peers[2]->send(report(2));
    RunEventsFor(150);
    EXPECT_EQ(peers[3]->received, "");
    EXPECT_FALSE(applied());
}

} // namespace
} // namespace torvane::test
