#pragma once

// The host's game server: the end of every player's link on the host. It places
// joiners in the slots 2, 3 and 4, keeps the host lobby's captions from their
// joins, broadcasts the lobby twice a second until the launch and the board every
// two seconds during the game, and takes the reports of players 2-4 (the turn
// passing and the win of those players). Every message is checked before it
// changes anything; a bad one is dropped whole with a log line.

#include "Controls.h"
#include "Form.h"
#include "LinkChannel.h"

#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torvane {

constexpr int GamePort = 1358;
constexpr int LobbyBroadcastMs = 500;
constexpr int StateBroadcastMs = 2000;
constexpr int RefusalIdleMs = 10000;
// How long a new link may hold its slot before its join has come.
constexpr int JoinTimeoutMs = 10000;

class frmConHost : public forms::Form {
    Q_OBJECT
public:
    frmConHost();
    ~frmConHost() override;

    // Set by the host lobby's launch; the links read it as the game having begun.
    bool GameStarted = false;

    net::TcpSocket wsListener;
    forms::Timer Timer1; // lobby broadcast
    forms::Timer Timer2; // state broadcast, on while the host's view runs

    // Listens for joiners (port 0: any free port, read back with LocalPort).
    bool Listen(int port = GamePort, const std::string& address = {});
    int LocalPort() const { return wsListener.LocalPort(); }
    // The lobby broadcast and state broadcast periods (tests run them faster).
    void SetBroadcastPeriods(int lobbyMs, int stateMs);
    // How long a link may stay silent before it is closed and its slot freed.
    void SetJoinTimeout(int ms);

    // The launch's first step: GameStarted, and every link still waiting for its
    // join closed with its slot left empty, so the copied lobby holds only players.
    void MarkStarted();

    // The launch, after the lobby was copied into the game settings: GameStarted,
    // each slot told whether its player reports as a computer, links on slots
    // that hold no player closed. The next lobby broadcast is the last.
    void Launch();
    // The host lobby emptied slot 2..4's caption: that slot's link is closed so it
    // takes the next joiner.
    void SlotEmptied(int slot);
    // Whether slot 2..4's link is one of this host's own computer players.
    bool IsComputerSlot(int slot) const;
    // Whether it is one of this host's own links (a computer or same-screen player).
    bool IsOwnSlot(int slot) const;
    bool IsSlotConnected(int slot) const;

    // The view has ended: no more broadcasts, and every game message is dropped.
    void StopGame();
    // A player has won: the state broadcast stops, and the players at other
    // machines, who leave at a win, no longer take part.
    void GameWon();
    // Before a load: the reports that already wait are taken. Returns why a load
    // cannot be sound now, or "" when it can.
    std::string PrepareLoad();
    // After a load: the turn passing runs again from the loaded player to move.
    void ResumeAfterLoad();
    // Sends the win of player 1..4 with his points on every slot link.
    void SendWinMessage(int winner, int points);
    // Player 2..4's report as it came on slot k's link ("gam" included).
    void ProtocolPlayerTurn(const std::string& report, int k);

    // Slot 2..4's link (tests and the local links use it).
    LinkChannel& wsCommunicator(int slot);

protected:
    void Form_Unload() override;

private:
    struct Refusal;
    void onConnectionRequest(int requestId);
    void onSlotMessage(int slot, const Frame& frame);
    void onJoin(int slot, const std::string& bytes);
    void onLostLink(int slot);
    void freeSlot(int slot);
    bool awaitingJoin(int slot) const;
    void lobbyBroadcast();
    void stateBroadcast();
    void refuse(int requestId);
    void applyLaunch();
    void winOf(int player);
    void passTurnFrom(int player);
    void closeAll();

    std::array<std::unique_ptr<LinkChannel>, 3> slots_;
    // Runs from a link's accept until its first valid join.
    std::array<QTimer*, 3> joinTimers_{};
    std::vector<std::unique_ptr<Refusal>> refusals_;
    bool launchApplied_ = false;
    bool stopped_ = false;

    bool inGame() const { return GameStarted && !stopped_; }
};

} // namespace torvane
