/*
 * Passes stock reads and writes on to the turn panels, looking the panel up on every call so that
 * no pointer to an unloaded one is kept.
 */
#include "TurnPanelStocks.h"

#include "frmPlayer.h"

namespace torvane {

bool TurnPanelStocks::HasPanel(int player) const {
    return LoadedTurnPanel(player) != nullptr;
}

int64_t TurnPanelStocks::ReadStock(int player, StockLabel label) const {
    frmPlayer* panel = LoadedTurnPanel(player);
    return panel ? panel->Stock(label) : 0;
}

void TurnPanelStocks::WriteStock(int player, StockLabel label, int64_t value) {
    if (frmPlayer* panel = LoadedTurnPanel(player))
        panel->SetStock(label, value);
}

void RegisterTurnPanelStocks() {
    static TurnPanelStocks stocks;
    // Repeated calls change nothing while this store is the registered one.
    if (GetPlayerStocks() != &stocks)
        SetPlayerStocks(&stocks);
}

} // namespace torvane
