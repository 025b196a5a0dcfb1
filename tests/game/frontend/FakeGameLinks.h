#pragma once

// A stand-in for the game server, the client link and the in-game windows: it
// records what the front end asks and, like the real server, places a local
// player's link into the first open lobby slot a moment later.

#include "GameLinks.h"
#include "LobbyServices.h"
#include "Shared.h"

#include <QTimer>

#include <string>
#include <vector>

namespace torvane::test {

class FakeGameLinks : public GameLinks {
public:
    FakeGameLinks() { previous_ = SetGameLinks(this); }
    ~FakeGameLinks() override { SetGameLinks(previous_); }

    bool portBusy = false;
    bool placeLocalPlayers = true;
    bool clientStarted = false;
    std::vector<std::string> calls;
    std::function<void()> onRefused; // the game was full

    bool OpenServer(const std::string&, uint16_t) override {
        calls.push_back("OpenServer");
        return !portBusy;
    }
    void CloseServer() override { calls.push_back("CloseServer"); }
    void CloseSlotLink(int slot) override {
        calls.push_back("CloseSlotLink " + std::to_string(slot));
    }
    void MarkServerStarted() override { calls.push_back("MarkServerStarted"); }
    void AddComputerPlayer(int player) override {
        calls.push_back("AddComputerPlayer " + std::to_string(player));
        const std::string colours[] = {"", "", Language().L_COLOR_GREEN, Language().L_COLOR_BLUE,
                                       Language().L_COLOR_YELLOW};
        place("(CPU) " + colours[player]);
    }
    void AddHotseatPlayer(int player) override {
        calls.push_back("AddHotseatPlayer " + std::to_string(player));
        GameSettings().Last_Used_Playername = GameSettings().PlayerName(player);
        place(GameSettings().Last_Used_Playername);
    }
    void ReleaseLocalPlayer(int player) override {
        calls.push_back("ReleaseLocalPlayer " + std::to_string(player));
    }
    void ShowHostGame() override { calls.push_back("ShowHostGame"); }
    void ShowClientGame(int player) override {
        calls.push_back("ShowClientGame " + std::to_string(player));
    }
    void JoinServer(const std::string& address, uint16_t) override {
        calls.push_back("JoinServer " + address);
    }
    void SendJoin(const std::string& name) override { calls.push_back("SendJoin " + name); }
    bool ClientGameStarted() const override { return clientStarted; }
    void LeaveServer() override { calls.push_back("LeaveServer"); }
    void StopGame() override { calls.push_back("StopGame"); }
    void UnloadGameLinks() override { calls.push_back("UnloadGameLinks"); }

    // The join as the real server handles it: first open slot, else "full".
    void place(const std::string& name) {
        if (!placeLocalPlayers)
            return;
        QTimer::singleShot(0, [name, this] {
            LobbyServices* lobby = GetLobbyServices();
            for (int slot = 1; slot <= 3; ++slot) {
                if (lobby->TextOpt(slot).empty()) {
                    lobby->SetTextOpt(slot, name);
                    lobby->SetConnected(slot, true);
                    lobby->SlotFilled(slot);
                    return;
                }
            }
            if (onRefused)
                onRefused();
        });
    }

private:
    GameLinks* previous_;
};

} // namespace torvane::test
