#pragma once

// The game link's part in the turns: what the turn panels and the waiting panel
// ask of the host's game server, the client link and the computer players'
// links. The link registers one; while none is registered every call does
// nothing (a single machine has no one to tell).

#include <cstdint>
#include <string>

namespace torvane {

class frmPlayerWait;

class TurnLink {
public:
    virtual ~TurnLink() = default;

    // Player 1 has won: the host stops its board broadcast (frmConHost.Timer2), and
    // the players at other machines, who leave at a win, no longer take part.
    virtual void GameWon() = 0;
    // Sends one message on the host's link of slot 2, 3 or 4 (wsCommunicator).
    // A link that is not connected may throw; the caller passes over it.
    virtual void SendToSlot(int slot, const std::string& message) = 0;
    // The end of turn of panel 2-4: sends its TurnReportMessage through the player's
    // link (hotseat -1: the same-screen instance of the player; 0: the client link,
    // which then pauses for its 2 s) and sets the link's curPlayer to nextPlayer.
    virtual void SendTurnReport(int player, int16_t hotseat, const std::string& report,
                                int nextPlayer) = 0;
    // InitForPlayer(-1) of panel 2-4: the player's same-screen link instance joins the
    // host's own game server.
    virtual void ConnectSameScreenPlayer(int player) = 0;
    // InitForAI: the waiting-panel instance becomes the computer player of its slot
    // (instance.EigeneNummer) and connects to the host's own game server.
    virtual void ConnectComputerPlayer(frmPlayerWait& instance) = 0;
    // The game is over on this machine: the link's own timers stop too.
    virtual void StopTimers() {}
};

// Registers the link (nullptr: none); returns the one registered before.
TurnLink* SetTurnLink(TurnLink* link);
TurnLink* GetTurnLink();

} // namespace torvane
