#include "GameWiring.h"

#include "GameLifecycle.h"
#include "GameLinks.h"
#include "LobbyLaunch.h"
#include "LobbyServices.h"
#include "Musik.h"
#include "PanelServices.h"
#include "Shared.h"
#include "frmMDImain.h"
#include "frmMenuMultiplayerClient.h"
#include "frmMenuMultiplayerClientLobby.h"
#include "frmMenuMultiplayerHost.h"

namespace torvane {

namespace {

// The lobby as the game server and the client link see it: the host setup's and
// the client lobby's captions. Reads of a window that is not loaded are empty.
class FrontendLobby : public LobbyServices {
public:
    std::string TextOpt(int index) const override {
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
        return forms::IsLoaded<frmMenuMultiplayerHost>()
                   ? forms::Instance<frmMenuMultiplayerHost>().SelectedMapNum
                   : 1;
    }
    void SlotFilled(int slot) override {
        if (forms::IsLoaded<frmMenuMultiplayerHost>())
            forms::Instance<frmMenuMultiplayerHost>().SlotPlaced(slot);
    }

    // The first lobby message brings the client lobby up.
    void SetClientTextOpt(int index, const std::string& text) override {
        if (index >= 0 && index <= 8)
            clientLobby().SetOption(index, text);
    }
    void SetClientMap(int map) override { clientLobby().SetMap(map); }
    void SetClientOwnSlot(int slot) override { clientLobby().SetOwnSlot(slot); }
    void StartGame() override {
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
    void ViewStarted() override { EnableSaveAndLoad(GameSettings().myPlayerNumber == 1); }
    void ViewEnded() override { EndOfGame(); }
};

FrontendLobby lobby;
FrontendLifecycle lifecycle;

} // namespace

void WireGame() {
    SetLobbyServices(&lobby);
    SetGameLifecycle(&lifecycle);
}

void UnwireGame() {
    if (GetLobbyServices() == &lobby)
        SetLobbyServices(nullptr);
    if (GetGameLifecycle() == &lifecycle)
        SetGameLifecycle(nullptr);
}

void EndOfGame() {
    Links().StopGame();
    HideBuildingPanels();
    // A second game in this run starts from a fresh setup, server and client link.
    forms::Unload<frmMenuMultiplayerHost>();
    forms::Unload<frmMenuMultiplayerClientLobby>();
    Links().UnloadGameLinks();
    forms::Instance<Musik>().BackToMenuAfterGame();
}

} // namespace torvane
