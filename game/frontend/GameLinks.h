#pragma once

// What setting up and launching a game needs of the game server, the client link,
// the local players and the in-game windows. GameWiring puts the real ones here;
// until then, and in tests that bring their own, every call does nothing.

#include <cstdint>
#include <string>

namespace torvane {

class GameLinks {
public:
    virtual ~GameLinks() = default;

    // Host: the game server loaded hidden and listening; false when the port is taken.
    virtual bool OpenServer(const std::string& /*address*/, uint16_t /*port*/) { return true; }
    // The port the server really listens on (local players connect there).
    virtual uint16_t ServerPort() const { return 0; }
    virtual void CloseServer() {}
    // Closes the link of lobby slot 1-3.
    virtual void CloseSlotLink(int /*slot*/) {}
    virtual void MarkServerStarted() {}

    // A computer or same-screen player 2-4 joins the host's own server on 127.0.0.1.
    // The setup learns the outcome through the lobby (SlotFilled) or LocalAddRefused.
    virtual void AddComputerPlayer(int /*player*/) {}
    virtual void AddHotseatPlayer(int /*player*/) {}
    // Forgets the instance of an add that failed.
    virtual void ReleaseLocalPlayer(int /*player*/) {}

    // Launch: the in-game window, the waiting panel and the own turn panel.
    virtual void ShowHostGame() {}
    virtual void ShowClientGame(int /*player*/) {}

    // Client link: join a host's server, send a new name, leave.
    virtual void JoinServer(const std::string& /*address*/, uint16_t /*port*/) {}
    virtual void SendJoin(const std::string& /*name*/) {}
    virtual bool ClientGameStarted() const { return false; }
    virtual void LeaveServer() {}

    // Host, before a load: the reports that already wait are taken. Returns why a
    // load cannot be sound now, or "" when it can.
    virtual std::string PrepareLoad() { return {}; }
    // Host, after a load: the turn passing runs again from the loaded player to move.
    virtual void ResumeAfterLoad() {}

    // The view ended: turn timers, the waiting bar and the broadcasts stop.
    virtual void StopGame() {}
    // Before another game: the server, the client link and the local players go.
    virtual void UnloadGameLinks() {}
};

GameLinks& Links();
// Registers links (null: the silent ones again); returns the previous.
GameLinks* SetGameLinks(GameLinks* links);

} // namespace torvane
