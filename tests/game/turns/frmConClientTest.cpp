#include "LinkFixture.h"

#include "GameMessages.h"
#include "frmConClient.h"

#include <QTimer>

namespace torvane::test {
namespace {

// A host that speaks raw bytes: it accepts one link and records what comes.
struct ScriptedHost {
    ScriptedHost() {
        // Port 0 lets the system pick a free port, so the port to join is known only after Listen
        // and is read back with LocalPort().
        listener.SetLocalPort(0);
        EXPECT_TRUE(listener.Listen("127.0.0.1"));
        // Both handlers capture this, so the host must stay at the address where it was built for
        // as long as its sockets live.
        QObject::connect(&listener, &net::TcpSocket::ConnectionRequest,
                         [this](int id) { link.Accept(id); });
        QObject::connect(&link, &net::TcpSocket::DataArrival,
                         [this](qint64) { received += link.GetData(); });
    }
    void send(const std::string& bytes) { EXPECT_TRUE(link.SendData(bytes)); }
    net::TcpSocket listener, link;
    std::string received;
};

// The board a host broadcasts, with crossroads 5 holding `units` units of player 3.
std::string gameState(int current, uint8_t units) {
    GameStateMessage message;
    // The snapshot comes from the global board, the same one the client under test writes to; a
    // board built later in a test therefore carries what earlier ones changed, apart from
    // crossroads 5.
    message.Board = CaptureBoardState();
    // The message's array counts from 0 and the game's from 1: entry 4 here is Kreuzungen[5] in
    // the checks.
    message.Board.Kreuzungen[4] = {3, units};
    message.CurrentPlayer = static_cast<uint8_t>(current);
    return WriteGameStateMessage(message);
}

// After "rom" each name follows its two-digit length: "04Host", then three empty names as
// "000000". "090 " is the turn time, and "112302" is read digit by digit: yes, normal, 2, map 3,
// not started, own slot 2. StartedLobby ends in "12": started, slot 2.
const std::string LobbyOfSlot2 = "rom04Host000000090 112302";
const std::string StartedLobby = "rom04Host000000120 110112";

class ClientLink : public LinkTest {
protected:
    // Last_Used_Playername is what the join sends, hence "romAnna"; Player2_Name is the name the
    // win box shows for player 2. A fatal failure here keeps the test body from running.
    void SetUp() override {
        LinkTest::SetUp();
        GameSettings().Last_Used_Playername = "Anna";
        GameSettings().Player2_Name = "Anna";
        client().SetReportPause(100);
        client().Join("127.0.0.1", host.listener.LocalPort());
        ASSERT_TRUE(WaitFor([&] { return host.received == "romAnna"; }));
        EXPECT_TRUE(client().concmpl);
    }
    static frmConClient& client() { return forms::Instance<frmConClient>(); }
    // Waits for GameStarted and for a recorded lobby call, because a board sent earlier would be
    // held or dropped. A failed ASSERT leaves only this helper; the test body goes on.
    void start() {
        host.send(StartedLobby);
        ASSERT_TRUE(WaitFor([&] { return client().GameStarted && !lobby.calls.empty(); }));
        RunEventsFor(20);
    }
    ScriptedHost host;
};

// The leading zero of "090 " is gone in the lobby's text while the blank stays. The started digit
// is 0, so the server list closes but no game starts.
TEST_F(ClientLink, FillsTheClientLobbyFromTheHostsLobbyMessage) {
    host.send(LobbyOfSlot2);
    ASSERT_TRUE(WaitFor([&] { return lobby.clientOwnSlot == 2; }));
    EXPECT_EQ(lobby.clientTextOpt, (std::array<std::string, 9>{"Host", "", "", "", "90 ", "yes",
                                                               "normal", "2", "Snowy Hills"}));
    EXPECT_EQ(lobby.clientMap, 3);
    EXPECT_EQ(GameSettings().myPlayerNumber, 2);
    EXPECT_EQ(lobby.calls, std::vector<std::string>{"CloseServerList"});
    EXPECT_FALSE(client().GameStarted);
}

// The time comes with or without a trailing blank. Without it the message is one byte shorter and
// the six digits after it begin one place earlier.
TEST_F(ClientLink, TurnTimesShowAsTheClientReadsThem) {
    for (auto [caption, shown] : {std::pair{"120 ", "120"}, {"030 ", "30 "}, {"120", "120"}}) {
        host.send("rom04Host000000" + std::string(caption) + "110102");
        ASSERT_TRUE(WaitFor([&] { return lobby.clientTextOpt[4] == shown; })) << caption;
        // Two of the three captions show as "120"; without the clearing, a wait could be met by
        // the text of an earlier round.
        lobby.clientTextOpt[4].clear();
    }
}

TEST_F(ClientLink, OutOfRangeLobbyAndGameBeforeTheStartAreDropped) {
    host.send("rom04Host000000120 110172"); // slot 7
    host.send("rom04Host000000120 110902"); // map 9
    // A well-formed board, dropped only because no started lobby came before it: taken, it would
    // put 9 units on crossroads 5 and begin player 2's turn.
    host.send(gameState(2, 9));
    host.send("win199999");
    RunEventsFor(300);
    EXPECT_EQ(lobby.clientOwnSlot, 0);
    EXPECT_EQ(Kreuzungen[5].Einheiten, 0);
    EXPECT_TRUE(lobby.calls.empty());
    EXPECT_TRUE(windows.calls.empty());
}

// Remembers the board at the moment the game starts.
struct StartingLobby : PlainLobby {
    void StartGame() override {
        PlainLobby::StartGame();
        unitsAtStart = Kreuzungen[5].Einheiten;
    }
    // Stays -1 if StartGame never ran, so the 0 the test expects proves both that it ran and that
    // the board had not been applied yet.
    int unitsAtStart = -1;
};

TEST_F(ClientLink, WhatFollowsTheStartedLobbyWaitsUntilTheStartHasRun) {
    StartingLobby starting;
    // One write carries both messages, so the client has the board in hand before its start has
    // run and must keep it until then.
    host.send(StartedLobby + gameState(3, 9));
    ASSERT_TRUE(WaitFor([&] { return Kreuzungen[5].Einheiten == 9; }));
    EXPECT_EQ(starting.unitsAtStart, 0);
    EXPECT_TRUE(client().GameStarted);
    EXPECT_EQ(windows.calls, std::vector<std::string>{"SetWaitingPlayer 3"});
    // A second started lobby must not start the game again; the recorded calls stay at one
    // CloseServerList and one StartGame.
    host.send("rom04Host000000120 110112");
    RunEventsFor(100);
    EXPECT_EQ(starting.calls, (std::vector<std::string>{"CloseServerList", "StartGame"}));
}

TEST_F(ClientLink, EveryBoardIsTakenAlsoTheOneAfterAPassingValue) {
    start();
    // 5 names none of the four players: the board is still applied, but no window call is recorded
    // for it.
    host.send(gameState(5, 4));
    ASSERT_TRUE(WaitFor([&] { return Kreuzungen[5].Einheiten == 4; }));
    host.send(gameState(2, 6));
    ASSERT_TRUE(WaitFor([&] { return Kreuzungen[5].Einheiten == 6; }));
    EXPECT_EQ(GameState().currentPlayer, 2);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"HideWaitingPanel", "BeginneZug 2"}));
    // The own turn runs: later broadcasts are ignored.
    host.send(gameState(2, 8));
    RunEventsFor(100);
    EXPECT_EQ(Kreuzungen[5].Einheiten, 6);
}

// How the board that starts the own turn (player 2, crossroads 5 with 6 units)
// reaches the client.
struct BoardCase {
    const char* name;
    std::function<void(ScriptedHost&, const std::string&)> send;
};

void PrintTo(const BoardCase& c, std::ostream* os) {
    *os << c.name;
}

class ClientBoards : public ClientLink, public ::testing::WithParamInterface<BoardCase> {};

// The 150 ms after the board arrives give a wrong second take time to show as another "BeginneZug
// 2".
TEST_P(ClientBoards, AreTakenOnceWhenWholeHoweverLateTheirRestComes) {
    start();
    GetParam().send(host, gameState(2, 6));
    ASSERT_TRUE(WaitFor([] { return Kreuzungen[5].Einheiten == 6; }));
    RunEventsFor(150);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"HideWaitingPanel", "BeginneZug 2"}));
    EXPECT_EQ(GameState().currentPlayer, 2);
}

// Sends the board as two pieces that are both needed: a cut at 400 leaves 369 of the 769 bytes, a
// cut at 768 leaves only the digit of the current player.
std::function<void(ScriptedHost&, const std::string&)> split(size_t at, int gapMs) {
    return [at, gapMs](ScriptedHost& host, const std::string& state) {
        SendApart(host, state.substr(0, at), state.substr(at), gapMs);
    };
}

// Here the first piece is a stub that never gets its rest. The client has to give it up and find
// the whole board behind it, even when, as in the last case below, both come in one write.
std::function<void(ScriptedHost&, const std::string&)> stubThenWhole(size_t length) {
    return [length](ScriptedHost& host, const std::string& state) {
        SendApart(host, state.substr(0, length), state);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClientBoards,
    ::testing::Values(BoardCase{"RestAfterThePause", split(400, PastThePauseMs)},
                      BoardCase{"RestThreeSecondsLate", split(400, 3000)},
                      BoardCase{"OnlyThePlayerDigitLate", split(768, PastThePauseMs)},
                      BoardCase{"Short768ThenWhole", stubThenWhole(768)},
                      BoardCase{"Short766ThenWhole", stubThenWhole(766)},
                      BoardCase{"Short768AndWholeInOneWrite",
                                [](ScriptedHost& host, const std::string& state) {
                                    host.send(state.substr(0, 768) + state);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// The client counts on to player 3 by itself after reporting. The board sent inside the 100 ms
// pause is dropped, not kept, so the host has to send it again once GetInfo is true.
TEST_F(ClientLink, AfterTheReportGameMessagesWaitForThePause) {
    start();
    host.send(gameState(2, 1));
    ASSERT_TRUE(WaitFor([] { return GameState().currentPlayer == 2; }));
    host.received.clear();
    client().SendTurnReport(2);
    ASSERT_TRUE(WaitFor([&] { return host.received.size() == HumanTurnReportLength; }));
    EXPECT_EQ(host.received.substr(host.received.size() - 3), "100");
    EXPECT_EQ(client().curPlayer, 3);
    host.send(gameState(3, 5));
    RunEventsFor(40);
    EXPECT_EQ(Kreuzungen[5].Einheiten, 1);
    ASSERT_TRUE(WaitFor([] { return client().GetInfo; }));
    host.send(gameState(3, 5));
    ASSERT_TRUE(WaitFor([] { return Kreuzungen[5].Einheiten == 5; }));
}

// Unlike a board, a win that comes in the pause is kept. "win27450" reads as player 2 with 7450
// points, and the main menu follows the box.
TEST_F(ClientLink, AWinDuringThePauseIsShownWhenThePauseEnds) {
    start();
    host.send(gameState(2, 1));
    ASSERT_TRUE(WaitFor([] { return GameState().currentPlayer == 2; }));
    client().SendTurnReport(2);
    host.send("win27450");
    RunEventsFor(30);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes, std::vector<std::string>{"Win!: Anna wins! Turns 0, 7450 points!"});
    ASSERT_TRUE(WaitFor([&] { return lobby.calls.back() == "BackToMainMenu"; }));
}

// After the own turn (player 2, crossroads 5 with 6 units) the player reports at
// once; then another board comes (7 units), naming him again. One begun before the
// report or in the pause after it was sent before the host took the report.
struct AfterReportCase {
    const char* name;
    std::function<void(ScriptedHost&, const std::string& own, const std::string& next)> play;
    int turns;
    uint8_t units;
    bool win = false; // a win follows the next board
};

void PrintTo(const AfterReportCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr int PauseAfterReportMs = 500;

class ClientAfterReport : public ClientLink,
                          public ::testing::WithParamInterface<AfterReportCase> {};

TEST_P(ClientAfterReport, TakesOnlyBoardsBegunOutsideThePause) {
    start();
    client().SetReportPause(PauseAfterReportMs);
    // The zero timer sends the report from the event loop, after the call that began the turn has
    // returned. Each begun turn reports, a second one too.
    windows.onBeginneZug = [](int player) {
        QTimer::singleShot(0, [player] { client().SendTurnReport(player); });
    };
    GetParam().play(host, gameState(2, 6), gameState(2, 7));
    RunEventsFor(150);
    EXPECT_EQ(std::count(windows.calls.begin(), windows.calls.end(), "BeginneZug 2"),
              GetParam().turns);
    EXPECT_EQ(Kreuzungen[5].Einheiten, GetParam().units);
    // A win received in the pause shows its box only when the 500 ms are over, so this waits
    // instead of checking at once.
    if (GetParam().win)
        EXPECT_TRUE(WaitFor([&] { return boxes.size() == 1; }));
    else
        EXPECT_TRUE(boxes.empty());
}

// GetInfo turns false when the report goes out and true when the pause ends; the two helpers wait
// for these edges, so the cases need no guessed times.
void untilReported() {
    ASSERT_TRUE(WaitFor([] { return !forms::Instance<frmConClient>().GetInfo; }));
}

void untilThePauseEnds() {
    ASSERT_TRUE(WaitFor([] { return forms::Instance<frmConClient>().GetInfo; }));
}

const std::string WinAfterIt = "win27450";

// In the cases with 1 turn and 6 units the next board begins before the report or in the pause. It
// is dropped as a whole, even if its last 369 bytes come later, and a win right behind it must
// still be read. Boards begun after the pause give 2 turns and 7 units.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClientAfterReport,
    ::testing::Values(
        AfterReportCase{"HeadInThePauseRestAfterIt",
                        [](ScriptedHost& host, const std::string& own, const std::string& next) {
                            host.send(own);
                            untilReported();
                            host.send(next.substr(0, 400));
                            untilThePauseEnds();
                            RunEventsFor(PastThePauseMs);
                            host.send(next.substr(400));
                        },
                        1, 6},
        AfterReportCase{"HeadWithTheOwnBoardRestAfterThePause",
                        [](ScriptedHost& host, const std::string& own, const std::string& next) {
                            host.send(own + next.substr(0, 400));
                            untilReported();
                            untilThePauseEnds();
                            RunEventsFor(PastThePauseMs);
                            host.send(next.substr(400));
                        },
                        1, 6},
        AfterReportCase{"HeadInThePauseRestAndAWinAfterIt",
                        [](ScriptedHost& host, const std::string& own, const std::string& next) {
                            host.send(own);
                            untilReported();
                            host.send(next.substr(0, 400));
                            untilThePauseEnds();
                            RunEventsFor(PastThePauseMs);
                            host.send(next.substr(400) + WinAfterIt);
                        },
                        1, 6, true},
        AfterReportCase{"HeadWithTheOwnBoardRestAndAWinInThePause",
                        [](ScriptedHost& host, const std::string& own, const std::string& next) {
                            host.send(own + next.substr(0, 400));
                            untilReported();
                            host.send(next.substr(400) + WinAfterIt);
                        },
                        1, 6, true},
        AfterReportCase{"WholeAfterThePause",
                        [](ScriptedHost& host, const std::string& own, const std::string& next) {
                            host.send(own);
                            untilReported();
                            untilThePauseEnds();
                            host.send(next);
                        },
                        2, 7},
        AfterReportCase{"SplitAfterThePause",
                        [](ScriptedHost& host, const std::string& own, const std::string& next) {
                            host.send(own);
                            untilReported();
                            untilThePauseEnds();
                            SendApart(host, next.substr(0, 400), next.substr(400));
                        },
                        2, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// The same bytes are sent before the start in another test; here the game runs, so the 99999
// points alone cause the drop.
TEST_F(ClientLink, AWinWithPointsOutOfRangeIsDropped) {
    start();
    host.send("win199999");
    RunEventsFor(200);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
} // namespace torvane::test
