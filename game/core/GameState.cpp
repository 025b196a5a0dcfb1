/*
 * Stores headquarters stage and credit per player, with each access going through one checked
 * index.
 */
#include "GameState.h"

#include <stdexcept>

namespace torvane {

namespace {
// Maps players 1-4 to indexes 0-3; taking an int lets negative numbers be refused before the cast.
size_t slot(int plNum) {
    if (plNum < 1 || plNum > 4)
        throw std::out_of_range("player number out of range");
    return static_cast<size_t>(plNum - 1);
}
} // namespace

void clsGameState::SetWinPart(uint8_t plNum, uint8_t Level) { winPart_[slot(plNum)] = Level; }

uint8_t clsGameState::GetWinPart(uint8_t plNum) const { return winPart_[slot(plNum)]; }

void clsGameState::SetKredit(uint8_t plNum, int16_t Level) { kredit_[slot(plNum)] = Level; }

int16_t clsGameState::GetKredit(int16_t plNum) const { return kredit_[slot(plNum)]; }

} // namespace torvane
