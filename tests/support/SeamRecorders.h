#pragma once

// Stand-ins for the subsystems a test does not build: each records the calls
// it gets, and registers itself for its lifetime (restoring the previous one).

#include "GameLifecycle.h"
#include "LobbyServices.h"
#include "PanelServices.h"
#include "PlayerStocks.h"
#include "ViewServices.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace torvane::test {

// A plain label store for players 1..4, every panel present unless told.
class PlainPlayerStocks : public PlayerStocks {
public:
    PlainPlayerStocks();
    ~PlainPlayerStocks() override;
    bool HasPanel(int player) const override;
    int64_t ReadStock(int player, StockLabel label) const override;
    void WriteStock(int player, StockLabel label, int64_t value) override;

    std::array<bool, 5> present{false, true, true, true, true};
    std::map<std::pair<int, StockLabel>, int64_t> values;

private:
    PlayerStocks* previous_;
};

// Records the view's calls as text ("CreateBuilding 42 bank"). With
// applyBoardEffects it also does to the tables what the real view does, so a
// build-then-upgrade flow runs whole.
class ViewRecorder : public ViewServices {
public:
    explicit ViewRecorder(bool applyBoardEffects = false);
    ~ViewRecorder() override;
    void StartEngine() override;
    void UpdateSettings(bool QuickCount) override;
    void SendUnit(int Kreuzung, int Spieler) override;
    void CreateBuilding(int Nummer, const std::string& Typ) override;
    void UpgradeBuilding(int Nummer, int SpNummer) override;
    void SetClickLatency(uint8_t frames) override { latency = frames; }
    uint8_t ClickLatency() const override { return latency; }
    void SetBuildMenuActive(bool active) override { buildMenuActive = active; }
    bool BuildMenuActive() const override { return buildMenuActive; }
    void SetEngineWindowRegion() override { calls.push_back("SetEngineWindowRegion"); }
    void EndView() override;
    bool ViewRunning() const override { return running; }

    std::vector<std::string> calls;
    uint8_t latency = 0;
    bool buildMenuActive = false;
    bool running = false;

private:
    bool applyBoardEffects_;
    ViewServices* previous_;
};

class PanelRecorder : public PanelServices {
public:
    PanelRecorder();
    ~PanelRecorder() override;
    void ShowBuildMenu(int Spielernummer, int Gebaeudenummer) override;
    void InitializeMenu(int Gebaeudenummer, int Spielernummer) override;
    void CreatePanel(Panel panel) override;
    void HidePanel(Panel panel) override;
    void ShowQuickInfo(int left, int top) override;
    void SetQuickInfo(int64_t units, uint32_t ownerColor) override;

    std::vector<std::string> calls;

private:
    PanelServices* previous_;
};

// A plain lobby: the host setup's labels and marks, the client lobby's labels.
class PlainLobby : public LobbyServices {
public:
    PlainLobby();
    ~PlainLobby() override;
    std::string TextOpt(int index) const override;
    void SetTextOpt(int index, const std::string& text) override;
    void SetConnected(int slot, bool joined) override;
    int SelectedMapNum() const override { return map; }
    void SlotFilled(int slot) override;
    void SetClientTextOpt(int index, const std::string& text) override;
    void SetClientMap(int m) override { clientMap = m; }
    void SetClientOwnSlot(int slot) override { clientOwnSlot = slot; }
    void StartGame() override;
    void CloseServerList() override { calls.push_back("CloseServerList"); }
    void BackToMainMenu() override { calls.push_back("BackToMainMenu"); }

    std::array<std::string, 9> textOpt{};
    std::array<bool, 4> connected{};
    int map = 1;
    std::array<std::string, 9> clientTextOpt{};
    int clientMap = 0;
    int clientOwnSlot = 0;
    std::vector<std::string> calls;

private:
    LobbyServices* previous_;
};

class LifecycleRecorder : public GameLifecycle {
public:
    LifecycleRecorder();
    ~LifecycleRecorder() override;
    void ViewStarted() override { calls.push_back("ViewStarted"); }
    void ViewEnded() override { calls.push_back("ViewEnded"); }

    std::vector<std::string> calls;

private:
    GameLifecycle* previous_;
};

} // namespace torvane::test
