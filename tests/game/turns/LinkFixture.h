#pragma once

// Set-up shared by the game link's tests: a language with distinct texts, a fresh
// board, the seam recorders, a host on 127.0.0.1 at a free port, raw peers, and a
// launch that fills the settings and game state as the host setup's launch does.

#include "Board.h"
#include "Form.h"
#include "LinkChannel.h"
#include "LinkSteps.h"
#include "MessageBox.h"
#include "NewGame.h"
#include "SeamRecorders.h"
#include "Shared.h"
#include "TcpSocket.h"
#include "TestLanguage.h"
#include "TurnWindows.h"
#include "frmConHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace torvane::test {

inline bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

inline void RunEventsFor(int ms) {
    WaitFor([] { return false; }, ms);
}

// Well past a link's pause: what comes after it does not count as the same send.
constexpr int PastThePauseMs = 7 * DefaultFlushPauseMs;

// Sends two parts with a wait between, as TCP does when it resends a lost tail.
template <class Peer>
void SendApart(Peer& peer, const std::string& first, const std::string& second,
               int gapMs = PastThePauseMs) {
    peer.send(first);
    RunEventsFor(gapMs);
    peer.send(second);
}

inline void UseLinkLanguage() {
    UseBuildingTexts();
    UseLinkTexts();
}

// Records what the game link does to the turn windows, in order.
class TurnWindowsRecorder : public TurnWindows {
public:
    TurnWindowsRecorder() : previous_(SetTurnWindows(this)) {}
    ~TurnWindowsRecorder() override { SetTurnWindows(previous_); }
    void ShowWaitingPanel(int player) override {
        calls.push_back("ShowWaitingPanel " + std::to_string(player));
    }
    void SetWaitingPlayer(int player) override {
        calls.push_back("SetWaitingPlayer " + std::to_string(player));
    }
    void HideWaitingPanel() override { calls.push_back("HideWaitingPanel"); }
    void BeginneZug(int player) override {
        calls.push_back("BeginneZug " + std::to_string(player));
        if (onBeginneZug)
            onBeginneZug(player);
    }
    void SetMainConnected(int slot, bool joined) override {
        calls.push_back("SetMainConnected " + std::to_string(slot) + (joined ? " green" : " red"));
    }
    bool TurnRunning(int player) override { return player == running; }
    void WithdrawTurn(int player) override {
        if (player == running)
            running = 0;
        calls.push_back("WithdrawTurn " + std::to_string(player));
    }
    std::vector<std::string> calls;
    int running = 0; // the player whose turn runs on a panel here
    std::function<void(int)> onBeginneZug;

private:
    TurnWindows* previous_;
};

// A peer speaking raw bytes to a server: what it sends goes out as given.
struct RawPeer {
    explicit RawPeer(int port) {
        QObject::connect(&socket, &net::TcpSocket::DataArrival,
                         [this](qint64) { received += socket.GetData(); });
        QObject::connect(&socket, &net::TcpSocket::Closed, [this] { closed = true; });
        socket.Connect("127.0.0.1", port);
        EXPECT_TRUE(WaitFor([this] { return socket.State() == net::SocketState::Connected; }));
    }
    void send(const std::string& bytes) { EXPECT_TRUE(socket.SendData(bytes)); }
    net::TcpSocket socket;
    std::string received;
    bool closed = false;
};

// Player kinds of slots 2, 3, 4 at the launch.
struct Players {
    int p2 = 1, p3 = 1, p4 = 1;
};

// Fills the settings and the game state as the host's launch does.
inline void LaunchSettings(Players players, uint8_t turnTime = 120) {
    clsGameSettings& settings = GameSettings();
    settings.Player1_PlayerType = 1;
    settings.Player2_PlayerType = players.p2;
    settings.Player3_PlayerType = players.p3;
    settings.Player4_PlayerType = players.p4;
    settings.Player1_Name = "Host";
    settings.Player2_Name = "Anna";
    settings.Player3_Name = "Ben";
    settings.Player4_Name = "Cleo";
    settings.TurnTimeLimit = turnTime;
    settings.myPlayerNumber = 1;
    settings.HighscoreEntry = false;
    clsGameState& state = GameState();
    state.currentPlayer = 1;
    state.currentTurn = 1;
}

// A fresh game's tables, a plain lobby, recorders, boxes answered, and a host
// listening on 127.0.0.1 at a free port with fast broadcasts (the state
// broadcast off until a test starts it).
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetForNewGame();
        UseLinkLanguage();
        InitBauplaetze();
        GameSettings() = clsGameSettings{};
        lobby.textOpt = {"Host", "", "", "", "120", "no", "normal", "0", "Tropical Island"};
        forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& box) {
            boxes.push_back(box.title + ": " + box.text);
            return forms::MsgBoxResult::OK;
        });
    }
    void TearDown() override {
        CloseLocalLinks();
        forms::UnloadAll();
        forms::SetMessageBoxHook({});
    }

    frmConHost& startHost(int lobbyMs = 20, int stateMs = 3600000) {
        frmConHost& host = forms::Instance<frmConHost>();
        host.SetBroadcastPeriods(lobbyMs, stateMs);
        EXPECT_TRUE(host.Listen(0, "127.0.0.1"));
        return host;
    }
    int port() { return forms::Instance<frmConHost>().LocalPort(); }

    // Times the server has placed a join in player's slot.
    long joins(int player) const {
        return std::count(lobby.calls.begin(), lobby.calls.end(),
                          "SlotFilled " + std::to_string(player - 1));
    }
    // A raw peer that joined under the name and holds a slot.
    std::unique_ptr<RawPeer> join(const std::string& name, int expectedSlot) {
        const long before = joins(expectedSlot);
        auto peer = std::make_unique<RawPeer>(port());
        peer->send("rom" + name);
        EXPECT_TRUE(WaitFor([&] { return joins(expectedSlot) > before; })) << name;
        return peer;
    }

    PlainLobby lobby;
    ViewRecorder view;
    TurnWindowsRecorder windows;
    std::vector<std::string> boxes;
};

} // namespace torvane::test
