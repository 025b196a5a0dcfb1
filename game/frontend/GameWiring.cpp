/*
 * Connects the game server, the client link, the view and the menus through three service objects
 * that WireGame registers. FrontendLobby carries lobby messages to the setup windows,
 * FrontendLifecycle reacts to the view's start and end, and TurnsGameLinks opens and closes
 * servers, links, local players and in-game windows. Many calls first ask whether their window is
 * loaded, because fetching an instance would load it. When the view ends, EndOfGame takes
 * everything down in order and returns to the menu.
 */
#include "GameWiring.h"

#include "GameLifecycle.h"
#include "GameLinks.h"
#include "LobbyLaunch.h"
#include "LobbyServices.h"
#include "Musik.h"
#include "PanelServices.h"
#include "Shared.h"
#include "ViewEntry.h"
#include "frmMDImain.h"
#include "frmMenuMultiplayerClient.h"
#include "frmMenuMultiplayerClientLobby.h"
#include "frmMenuMultiplayerHost.h"

#include "BuildingPanels.h"
#include "GameWindows.h"
#include "LinkSteps.h"
#include "frmConClient.h"
#include "frmConHost.h"
#include "frmMAIN.h"
#include "frmPlayer.h"
#include "frmENGINE.h"
#include "frmPlayerWait.h"

#include <QPointer>
#include <QTimer>
#include <array>

namespace torvane {

namespace {

// The lobby as the game server and the client link see it: the host setup's and
// the client lobby's captions. Reads of a window that is not loaded are empty.
class FrontendLobby : public LobbyServices {
public:
    std::string TextOpt(int index) const override {
        // Captions are numbered 0-8; any other index reads as empty here and is ignored by the
        // setters.
        if (!forms::IsLoaded<frmMenuMultiplayerHost>() || index < 0 || index > 8)
            return {};
        return forms::Instance<frmMenuMultiplayerHost>().Option(index);
    }
    void SetTextOpt(int index, const std::string& text) override {
        if (forms::IsLoaded<frmMenuMultiplayerHost>() && index >= 0 && index <= 8)
            forms::Instance<frmMenuMultiplayerHost>().SetOption(index, text);
    }
    void SetConnected(int slot, bool joined) override {
        if (forms::IsLoaded<frmMenuMultiplayerHost>())
            forms::Instance<frmMenuMultiplayerHost>().SetConnected(slot, joined);
    }
    int SelectedMapNum() const override {
        // Without a host setup the map counts as number 1.
        return forms::IsLoaded<frmMenuMultiplayerHost>()
                   ? forms::Instance<frmMenuMultiplayerHost>().SelectedMapNum
                   : 1;
    }
    void SlotFilled(int slot) override {
        if (forms::IsLoaded<frmMenuMultiplayerHost>())
            forms::Instance<frmMenuMultiplayerHost>().SlotPlaced(slot);
    }
    // Handled once the refused link's own event is over: the refusal releases it.
    void LocalLinkRefused(int player) override {
        QTimer::singleShot(0, [player] {
            if (forms::IsLoaded<frmMenuMultiplayerHost>())
                forms::Instance<frmMenuMultiplayerHost>().LocalAddRefused(player);
        });
    }

    // The first lobby message brings the client lobby up.
    void SetClientTextOpt(int index, const std::string& text) override {
        if (index >= 0 && index <= 8)
            clientLobby().SetOption(index, text);
    }
    void SetClientMap(int map) override { clientLobby().SetMap(map); }
    void SetClientOwnSlot(int slot) override { clientLobby().SetOwnSlot(slot); }
    void StartGame() override {
        // Unlike the setters above, a start does not bring the lobby up: without a loaded client
        // lobby it is ignored.
        if (forms::IsLoaded<frmMenuMultiplayerClientLobby>())
            forms::Instance<frmMenuMultiplayerClientLobby>().StartGame();
    }
    void CloseServerList() override { forms::Unload<frmMenuMultiplayerClient>(); }
    void BackToMainMenu() override {
        if (forms::IsLoaded<frmMDImain>())
            forms::Instance<frmMDImain>().BackToMainMenu_Click();
    }

private:
    static frmMenuMultiplayerClientLobby& clientLobby() {
        // Must be asked before Instance, which loads the window; afterwards the answer would
        // always be yes, and the lobby would never be shown nor the server list closed.
        const bool fresh = !forms::IsLoaded<frmMenuMultiplayerClientLobby>();
        frmMenuMultiplayerClientLobby& lobby = forms::Instance<frmMenuMultiplayerClientLobby>();
        if (fresh) {
            lobby.Show();
            forms::Unload<frmMenuMultiplayerClient>();
        }
        return lobby;
    }
};

class FrontendLifecycle : public GameLifecycle {
public:
    void ViewStarted() override {
        // Only player 1, the host, may save and load.
        EnableSaveAndLoad(GameSettings().myPlayerNumber == 1);
        StartStateBroadcast();
    }
    void ViewEnded() override { EndOfGame(); }
};

// The in-game windows and the local players, as the turns build them. The game
// server and the client link join here once they exist.
class TurnsGameLinks : public GameLinks {
public:
    bool OpenServer(const std::string& address, uint16_t port) override {
        // Listen takes the port first, the reverse of this method's own order.
        return forms::Instance<frmConHost>().Listen(port, address);
    }
    uint16_t ServerPort() const override {
        return forms::IsLoaded<frmConHost>()
                   ? static_cast<uint16_t>(forms::Instance<frmConHost>().LocalPort())
                   : 0;
    }
    // Closes the local players' links as well, since they are connected to this server.
    void CloseServer() override {
        forms::Unload<frmConHost>();
        CloseLocalLinks();
    }
    void CloseSlotLink(int slot) override {
        if (forms::IsLoaded<frmConHost>())
            forms::Instance<frmConHost>().SlotEmptied(slot + 1);
    }
    void MarkServerStarted() override {
        if (forms::IsLoaded<frmConHost>())
            forms::Instance<frmConHost>().MarkStarted();
    }
    void JoinServer(const std::string& address, uint16_t port) override {
        forms::Instance<frmConClient>().Join(address, port);
    }
    void SendJoin(const std::string& name) override {
        if (forms::IsLoaded<frmConClient>())
            forms::Instance<frmConClient>().SendJoin(name);
    }
    // The start has run (the link marks the game started as it queues the start).
    bool ClientGameStarted() const override {
        if (!forms::IsLoaded<frmConClient>())
            return false;
        const frmConClient& client = forms::Instance<frmConClient>();
        // Both conditions are needed: GameStarted is already set while the start still waits in
        // the queue, and StartPending tells that it has not run yet.
        return client.GameStarted && !client.StartPending();
    }
    void LeaveServer() override { forms::Unload<frmConClient>(); }
    // The player must be 2-4, as player - 2 indexes the three entries: player 2 uses entry 0. An
    // earlier instance is released first, because the assignment would lose the pointer to it.
    // Each computer player is a frmPlayerWait of its own, apart from the shared instance that
    // serves as the waiting panel.
    void AddComputerPlayer(int player) override {
        ReleaseLocalPlayer(player);
        auto* instance = new frmPlayerWait();
        // Stored before InitForAI, so that a release during the initialisation already finds it.
        computers_[static_cast<size_t>(player - 2)] = instance;
        instance->InitForAI(static_cast<uint8_t>(player));
    }
    void AddHotseatPlayer(int player) override { TurnPanel(player).InitForPlayer(-1); }
    void ReleaseLocalPlayer(int player) override {
        if (player < 2 || player > 4)
            return;
        ReleaseLocalLink(player);
        // Deletion waits for the event loop, so an instance may be released from within its own
        // event. The QPointer becomes null once the object is gone, which makes a repeated release
        // harmless.
        if (QPointer<frmPlayerWait>& instance = computers_[static_cast<size_t>(player - 2)])
            instance->deleteLater();
    }
    void ShowHostGame() override {
        forms::Instance<frmMAIN>().Show();
        forms::Instance<frmENGINE>().Show();
        frmPlayerWait& waiting = forms::Instance<frmPlayerWait>();
        // Shown and hidden at once: the panel is then loaded but out of sight while the host's own
        // turn panel comes up.
        waiting.Show();
        waiting.Hide();
        forms::Instance<frmPlayer1>().Show();
    }
    void ShowClientGame(int player) override {
        forms::Instance<frmMAIN>().Show();
        forms::Instance<frmENGINE>().Show();
        frmPlayer& own = TurnPanel(player);
        own.Show();
        own.InitForPlayer(0);
        // The waiting panel is shown last, after the client's own turn panel has been set up.
        forms::Instance<frmPlayerWait>().Show();
    }
    std::string PrepareLoad() override {
        return forms::IsLoaded<frmConHost>() ? forms::Instance<frmConHost>().PrepareLoad()
                                             : std::string();
    }
    void ResumeAfterLoad() override {
        if (forms::IsLoaded<frmConHost>())
            forms::Instance<frmConHost>().ResumeAfterLoad();
    }
    void StopGame() override { StopTurnTimers(); }
    void UnloadGameLinks() override {
        // Local players go first, while the windows and the server still exist; the server and the
        // client link are closed last.
        for (int player = 2; player <= 4; ++player)
            ReleaseLocalPlayer(player);
        UnloadGameWindows();
        CloseServer();
        LeaveServer();
    }

private:
    // AIPlayers: the computer players of players 2-4.
    std::array<QPointer<frmPlayerWait>, 3> computers_;
};

// These objects last as long as the program, so the registries can hold plain pointers to them.
FrontendLobby lobby;
FrontendLifecycle lifecycle;
TurnsGameLinks turnsLinks;

} // namespace

void WireGame() {
    SetLobbyServices(&lobby);
    SetGameLifecycle(&lifecycle);
    SetGameLinks(&turnsLinks);
    RegisterBuildingPanels();
    RegisterView();
}

// Each service is removed only if it is still the one registered here, so a replacement that a
// test has put in stays.
void UnwireGame() {
    if (GetLobbyServices() == &lobby)
        SetLobbyServices(nullptr);
    if (GetGameLifecycle() == &lifecycle)
        SetGameLifecycle(nullptr);
    if (&Links() == &turnsLinks)
        SetGameLinks(nullptr);
}

void EndOfGame() {
    // Timers and broadcasts stop before anything is unloaded, so none of them fires into a window
    // that is going away.
    Links().StopGame();
    HideBuildingPanels();
    // A second game in this run starts from a fresh setup, server and client link.
    forms::Unload<frmMenuMultiplayerHost>();
    forms::Unload<frmMenuMultiplayerClientLobby>();
    // Called through Links(), so it reaches whichever links are registered, not necessarily
    // turnsLinks.
    Links().UnloadGameLinks();
    forms::Instance<Musik>().BackToMenuAfterGame();
}

} // namespace torvane
