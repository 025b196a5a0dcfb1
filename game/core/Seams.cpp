// Registration of the interfaces between subsystems: one slot each.

#include "GameLifecycle.h"
#include "LobbyServices.h"
#include "PanelServices.h"
#include "PlayerStocks.h"
#include "ViewServices.h"

namespace torvane {

namespace {

// Each interface type gets its own instantiation and with it its own static pointer, null until
// set. The pointer is returned by reference so that Exchange can overwrite it. It does not own its
// object, so an implementation has to be unregistered before it is destroyed.
template <typename T>
T*& Slot() {
    static T* registered = nullptr;
    return registered;
}

// T comes from the setter's parameter type, which thereby picks the slot. The old pointer is
// returned so that a caller can put the former implementation back.
template <typename T>
T* Exchange(T* next) {
    T* previous = Slot<T>();
    Slot<T>() = next;
    return previous;
}

} // namespace

PlayerStocks* SetPlayerStocks(PlayerStocks* stocks) { return Exchange(stocks); }
PlayerStocks* GetPlayerStocks() { return Slot<PlayerStocks>(); }

// The slot is read on every call, so a newly registered store takes effect at once.
int64_t ReadStock(int player, StockLabel label) {
    PlayerStocks* stocks = GetPlayerStocks();
    return stocks ? stocks->ReadStock(player, label) : 0;
}

void WriteStock(int player, StockLabel label, int64_t value) {
    if (PlayerStocks* stocks = GetPlayerStocks()) stocks->WriteStock(player, label, value);
}

ViewServices* SetViewServices(ViewServices* view) { return Exchange(view); }
ViewServices* GetViewServices() { return Slot<ViewServices>(); }

PanelServices* SetPanelServices(PanelServices* panels) { return Exchange(panels); }
PanelServices* GetPanelServices() { return Slot<PanelServices>(); }

void HideBuildingPanels() {
    PanelServices* panels = GetPanelServices();
    if (!panels) return;
    for (Panel panel : {Panel::BuildMenu, Panel::BuildMenu2, Panel::Create, Panel::GebaeudeInfo})
        panels->HidePanel(panel);
}

LobbyServices* SetLobbyServices(LobbyServices* lobby) { return Exchange(lobby); }
LobbyServices* GetLobbyServices() { return Slot<LobbyServices>(); }

GameLifecycle* SetGameLifecycle(GameLifecycle* listener) { return Exchange(listener); }
GameLifecycle* GetGameLifecycle() { return Slot<GameLifecycle>(); }

} // namespace torvane
