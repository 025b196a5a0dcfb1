#pragma once

// The host setup's lobby data and the client lobby, as the game link and the
// 3D view use them. game/frontend implements it; tests use a plain lobby. While
// nothing is registered reads give empty values and calls do nothing.

#include <string>

namespace torvane {

class LobbyServices {
public:
    virtual ~LobbyServices() = default;
    // Host setup: TextOpt(0..8) and Connected(1..3).
    virtual std::string TextOpt(int index) const = 0;
    // Setting slot caption 1..3 to "" closes that slot's link (the game server's
    // SlotEmptied runs).
    virtual void SetTextOpt(int index, const std::string& text) = 0;
    virtual void SetConnected(int slot, bool joined) = 0;
    virtual int SelectedMapNum() const = 0;
    // The game server placed a join on slot 1..3 (a local add waits for this).
    virtual void SlotFilled(int slot) = 0;
    // The game server answered "full" to a link this process made for computer
    // or same-screen player 2..4.
    virtual void LocalLinkRefused(int /*player*/) {}

    // Client lobby: TextOpt(0..8), SelectedMapNum (and its preview), the own
    // slot's caption, StartGame.
    virtual void SetClientTextOpt(int index, const std::string& text) = 0;
    virtual void SetClientMap(int map) = 0;
    virtual void SetClientOwnSlot(int slot) = 0;
    virtual void StartGame() = 0;
    // The server list closes when the first lobby message arrives.
    virtual void CloseServerList() = 0;
    // frmMDImain.BackToMainMenu_Click: back to the main menu after a game.
    virtual void BackToMainMenu() = 0;
};

LobbyServices* SetLobbyServices(LobbyServices* lobby);
LobbyServices* GetLobbyServices();

} // namespace torvane
