#pragma once

// The running game's state that is not on the board.

#include <array>
#include <cstdint>

namespace torvane {

class clsGameState {
public:
    uint8_t currentPlayer = 0; // 1-4; 0 after a win
    int16_t currentTurn = 0;

    // Player numbers outside 1-4 throw std::out_of_range and change nothing.
    void SetWinPart(uint8_t plNum, uint8_t Level);
    uint8_t GetWinPart(uint8_t plNum) const;
    void SetKredit(uint8_t plNum, int16_t Level);
    int16_t GetKredit(int16_t plNum) const;

    // Back to the state of a fresh program, for a second game in the same run.
    void Reset() { *this = clsGameState{}; }

private:
    std::array<uint8_t, 4> winPart_{};
    std::array<int16_t, 4> kredit_{};
};

} // namespace torvane
