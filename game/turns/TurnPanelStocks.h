#pragma once

// The label store of the loaded turn panels, offered to the other subsystems by
// player number (PlayerStocks). A panel that is not loaded reads 0 and takes no writes.

#include "PlayerStocks.h"

namespace torvane {

class TurnPanelStocks : public PlayerStocks {
public:
    bool HasPanel(int player) const override;
    int64_t ReadStock(int player, StockLabel label) const override;
    void WriteStock(int player, StockLabel label, int64_t value) override;
};

// Registers the panels' store as the program's PlayerStocks (the panels do on load).
void RegisterTurnPanelStocks();

} // namespace torvane
