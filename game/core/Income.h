#pragma once

// What a player's buildings yield at the start of his turn.

#include "Board.h"
#include "Ressourcen.h"

#include <cstdint>

namespace torvane {

class BoardObserver;
class clsLanguage;

// Money, energy change, wood, food change and car-dealer share points of the player's
// buildings, given his energy and food stocks (only read). Lots are matched to kinds
// by their name in the loaded language, whole and case-sensitive. Tells the registered
// observer which import firm the player has (the turn start's window update).
Ressourcen CalculateIncome(uint8_t player, int32_t energyStock, int32_t foodStock);

// The same on given tables and texts; observer may be null (no window update).
Ressourcen CalculateIncome(const BauplatzTable& bauplaetze, const clsLanguage& language,
                           uint8_t player, int32_t energyStock, int32_t foodStock,
                           BoardObserver* observer);

// Only the car dealers' share points (the fifth field of the income).
int32_t CarDealerPoints(const BauplatzTable& bauplaetze, const clsLanguage& language,
                        uint8_t player);

} // namespace torvane
