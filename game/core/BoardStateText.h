#pragma once

// The 765-character text of all headquarters stages, crossroads and lots that the
// game messages and the save game carry.

#include "Board.h"
#include "Result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvane {

constexpr size_t BoardStateTextLength = 765;

struct BoardState {
    struct KreuzungState {
        uint8_t Besitzer = 0;
        uint8_t Einheiten = 0;
        friend bool operator==(const KreuzungState&, const KreuzungState&) = default;
    };
    struct BauplatzState {
        uint8_t Besitzer = 0;
        uint8_t Stufe = 1;
        uint8_t Typ = 0;
        friend bool operator==(const BauplatzState&, const BauplatzState&) = default;
    };
    std::array<uint8_t, 4> WinParts{};                     // players 1-4 at [0]-[3]
    std::array<KreuzungState, KreuzungCount> Kreuzungen{}; // crossroads 1-131 at [0]-[130]
    std::array<BauplatzState, BauplatzCount> Bauplaetze{}; // lots 1-92 at [0]-[91]

    friend bool operator==(const BoardState&, const BoardState&) = default;
};

// The board tables and the stages of clsGameState as they stand.
BoardState CaptureBoardState();

// The text, always 765 characters: a value too wide for its field is written as the
// field's largest number, so the layout never shifts.
std::string WriteBoardStateText(const BoardState& board);

// Reads exactly 765 characters; every field must be digits and in range (stages,
// owners 0-4, units 0-99, levels 1-3, kind codes that fit their lot).
Result<BoardState> ReadBoardStateText(std::string_view text);

// Writes owners and units of the crossroads and owners, levels and kind codes of
// the lots into the tables; names, variants and states stay for the refresh.
void ApplyBoardTables(const BoardState& board);
// Writes all four stages into clsGameState.
void ApplyWinParts(const BoardState& board);

// Reading helpers shared by the message and save-game readers.
bool AllDigits(std::string_view text);
// The number of 1 to 5 digits, or -1 when the text is anything else.
int32_t SmallNumber(std::string_view digits);

} // namespace torvane
