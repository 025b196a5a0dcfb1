#pragma once

// A human player's link to the host's game server. The default instance is the
// network client of a machine that joined a game over the network: it fills the
// client lobby, starts the game at the launch, follows the host's board and
// starts its player's turns, and shows a win. Further instances are same-screen
// players' links in the host's own process (HotseatClients): they only announce
// their player and start his turns.

#include "Controls.h"
#include "Form.h"
#include "LinkChannel.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace torvane {

constexpr int ReportPauseMs = 2000;

class frmConClient : public forms::Form {
    Q_OBJECT
public:
    frmConClient();
    ~frmConClient() override;

    bool GameStarted = false;
    uint8_t Hotseat = 0;   // 0 the network client; 2-4 the same-screen player served
    uint8_t curPlayer = 1; // the player to move as this link last saw it
    bool concmpl = false;  // the join has been sent
    bool GetInfo = true;   // game messages are taken (off in the pause after a report)

    LinkChannel WS;
    forms::Timer ManualDelay; // the pause after the own report

    // The server list's join: connects to the host; nothing waits for the answer.
    void Join(const std::string& host, int port);
    // The client lobby's name change: the join message again.
    void SendJoin(const std::string& name);
    // The started lobby message came and the queued start has not run yet.
    bool StartPending() const { return holding_; }
    // A same-screen player k (2..4) joins the server in this process under his name.
    void JoinAsHotseat(int k, const std::string& name, int port);
    // Player 2..4's end of turn: sends his report and sets what guards the next
    // messages. A report that cannot be sent is logged; the link goes on as after
    // a send.
    void SendTurnReport(int player);
    // The same with a report the turn panel built, naming the player it expects next.
    void SendReport(const std::string& report, int nextPlayer);
    // The result and the return to the main menu (network client).
    void ProtocolWinGame(const std::string& payload);
    // The view has ended: every later message is dropped.
    void StopGame();
    // Same-screen link: the host loaded a game naming `loaded` to move.
    void GameLoaded(int loaded);
    void SetReportPause(int ms) { ManualDelay.SetInterval(ms); }

protected:
    void Form_Unload() override;

private:
    void onConnected();
    void onMessage(const Frame& frame);
    void handle(const Frame& frame);
    void ProtocolLobby(const std::string& bytes);
    void ProtocolGameState(const std::string& bytes);
    void hotseatGameState(const std::string& bytes);
    void startGame();
    void endPause();

    std::string joinName_;
    bool serverListClosed_ = false;
    bool holding_ = false;                  // the queued start has not run yet
    std::deque<Frame> held_;                // what came after the started lobby message
    std::optional<std::string> pendingWin_; // a win that came during the pause
    bool ended_ = false;
};

} // namespace torvane
