#pragma once

// The turn panels' label store, by player number. The turn panels implement it;
// the building panels and the 3D view read and write a player's stocks through
// it. While nothing is registered reads give 0 and writes do nothing.

#include <cstdint>

namespace torvane {

// The labels of a turn panel that hold a number.
enum class StockLabel {
    GELD,
    ENERGIE,
    HOLZ,
    NAHRUNG,
    AKTIENWERT,
    UNITS1,
    UNITS2,
    MOVESPERTURN,
    ALREADYMOVED,
    STILLMOVABLE,
    TURNTIME,
};

class PlayerStocks {
public:
    virtual ~PlayerStocks() = default;
    // Whether player 1..4 has a turn panel on this machine.
    virtual bool HasPanel(int player) const = 0;
    // The caption's leading number, 0 when it has none.
    virtual int64_t ReadStock(int player, StockLabel label) const = 0;
    // Writes the value as decimal text.
    virtual void WriteStock(int player, StockLabel label, int64_t value) = 0;
};

PlayerStocks* SetPlayerStocks(PlayerStocks* stocks);
PlayerStocks* GetPlayerStocks();

// Convenience over the registered store; silent without one.
int64_t ReadStock(int player, StockLabel label);
void WriteStock(int player, StockLabel label, int64_t value);

} // namespace torvane
