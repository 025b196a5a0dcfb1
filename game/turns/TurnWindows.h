#pragma once

// What the game link does to the turn windows (the waiting panel, the turn
// panels' turn start, the in-game window's link marks). By default the real
// windows, touched only while loaded, so a link that runs on after the view has
// ended never loads a window afresh; tests register a recorder instead.

namespace torvane {

class TurnWindows {
public:
    virtual ~TurnWindows() = default;
    // The waiting panel shown for player 1..4: visible, its timer on, its bar full
    // at the turn time limit, PLAYERNUM the player's digit.
    virtual void ShowWaitingPanel(int player) = 0;
    // Only PLAYERNUM changes (a network client sees another player move).
    virtual void SetWaitingPlayer(int player) = 0;
    virtual void HideWaitingPanel() = 0;
    // frmPlayer1..4.BeginneZug.
    virtual void BeginneZug(int player) = 0;
    // Whether player 1..4's turn runs on his panel here (shown, turn timer on).
    // Stand-ins without panels have none.
    virtual bool TurnRunning(int /*player*/) { return false; }
    // Ends player 1..4's turn on his panel here with no end of turn (a loaded game
    // names another player): the timer stops and the panel hides.
    virtual void WithdrawTurn(int /*player*/) {}
    // frmMAIN.Connected(slot 2..4): green while the player's link holds, red once lost.
    virtual void SetMainConnected(int slot, bool joined) = 0;
};

TurnWindows* SetTurnWindows(TurnWindows* windows);
// The registered windows, or the real ones.
TurnWindows& GetTurnWindows();

} // namespace torvane
