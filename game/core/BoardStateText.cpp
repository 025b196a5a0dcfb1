/*
 * Turns the board into a fixed-width digit text and back. On the way out, the live tables and
 * headquarters stages are copied into a BoardState, which is then written field by field; on the
 * way in, the text is parsed and checked into a BoardState of its own, so a refused text leaves
 * the running game untouched until the two apply functions copy the result over. The fields have
 * no separators, so writer and reader must agree on order and width: 4 + 131 * 3 + 92 * 4 = 765.
 */
#include "BoardStateText.h"

#include "Shared.h"

#include <algorithm>

namespace torvane {

namespace {

// Knows widths 1 and 2 only. With width 2, 7 becomes "07" and 130 becomes "99"; with width 1, 12
// becomes "9" and a negative value "0".
void appendDigits(std::string& text, int value, int width) {
    const int largest = width == 1 ? 9 : 99;
    value = std::clamp(value, 0, largest);
    if (width == 2)
        text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
}

// Positions count from 1, as in the offset formulas of ReadBoardStateText. The character must
// already be known to be a digit.
int digitAt(std::string_view text, size_t position) {
    return text[position - 1] - '0';
}

int twoDigitsAt(std::string_view text, size_t position) {
    return 10 * digitAt(text, position) + digitAt(text, position + 1);
}

std::string at(const std::string& what, int number) {
    return std::string(what) + " " + std::to_string(number);
}

} // namespace

// True for an empty text, so callers that need at least one digit test the length themselves.
bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Five digits give at most 99999, so the sum cannot overflow. Leading zeros are accepted ("007" is
// 7), and a sign is refused, which keeps -1 free to mean failure.
int32_t SmallNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 || !AllDigits(digits))
        return -1;
    int32_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

BoardState CaptureBoardState() {
    BoardState board;
    const clsGameState& state = GameState();
    for (int player = 1; player <= 4; ++player)
        board.WinParts[player - 1] = state.GetWinPart(static_cast<uint8_t>(player));
    for (int k = 1; k <= KreuzungCount; ++k)
        board.Kreuzungen[k - 1] = {Kreuzungen[k].Besitzer, Kreuzungen[k].Einheiten};
    for (int lot = 1; lot <= BauplatzCount; ++lot)
        board.Bauplaetze[lot - 1] = {Bauplaetze[lot].Besitzer, Bauplaetze[lot].Stufe,
                                     Bauplaetze[lot].Typ};
    return board;
}

std::string WriteBoardStateText(const BoardState& board) {
    std::string text;
    text.reserve(BoardStateTextLength);
    for (uint8_t stage : board.WinParts)
        appendDigits(text, stage, 1);
    for (const auto& k : board.Kreuzungen) {
        appendDigits(text, k.Besitzer, 1);
        appendDigits(text, k.Einheiten, 2);
    }
    for (const auto& lot : board.Bauplaetze) {
        appendDigits(text, lot.Besitzer, 1);
        appendDigits(text, lot.Stufe, 1);
        appendDigits(text, lot.Typ, 2);
    }
    return text;
}

// Length and digits are checked first, so the position arithmetic below stays inside the text and
// each field is a plain number. The first bad field ends the reading with its player, crossroads
// or lot number in the message.
Result<BoardState> ReadBoardStateText(std::string_view text) {
    using R = Result<BoardState>;
    if (text.size() != BoardStateTextLength)
        return R::failure("board text is " + std::to_string(text.size()) + " characters, not 765");
    if (!AllDigits(text))
        return R::failure("board text holds a character that is not a digit");

    BoardState board;
    for (int player = 1; player <= 4; ++player) {
        const int stage = digitAt(text, player);
        if (stage > 4)
            return R::failure(at("headquarters stage above 4 of player", player));
        board.WinParts[player - 1] = static_cast<uint8_t>(stage);
    }
    for (int k = 1; k <= KreuzungCount; ++k) {
        // Crossroads follow the four stages: number 1 has its owner at position 5 and units at
        // 6-7, number 131 ends at 397. Two digits cannot leave 0-99, so units need no check.
        const int owner = digitAt(text, 3 * k + 2);
        if (owner > 4)
            return R::failure(at("owner above 4 on crossroads", k));
        board.Kreuzungen[k - 1] = {static_cast<uint8_t>(owner),
                                   static_cast<uint8_t>(twoDigitsAt(text, 3 * k + 3))};
    }
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        // Lot 1 starts at position 398, right after the last crossroads, and lot 92 ends at 765.
        const int owner = digitAt(text, 4 * lot + 394);
        const int stufe = digitAt(text, 4 * lot + 395);
        const int typ = twoDigitsAt(text, 4 * lot + 396);
        if (owner > 4)
            return R::failure(at("owner above 4 on lot", lot));
        if (stufe < 1 || stufe > 3)
            return R::failure(at("level not 1-3 on lot", lot));
        if (!TypFitsBauplatz(static_cast<uint8_t>(std::min(typ, 255)), lot))
            return R::failure(at("kind code " + std::to_string(typ) + " does not fit lot", lot));
        board.Bauplaetze[lot - 1] = {static_cast<uint8_t>(owner), static_cast<uint8_t>(stufe),
                                     static_cast<uint8_t>(typ)};
    }
    return board;
}

void ApplyBoardTables(const BoardState& board) {
    for (int k = 1; k <= KreuzungCount; ++k) {
        Kreuzungen[k].Besitzer = board.Kreuzungen[k - 1].Besitzer;
        Kreuzungen[k].Einheiten = board.Kreuzungen[k - 1].Einheiten;
    }
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        Bauplaetze[lot].Besitzer = board.Bauplaetze[lot - 1].Besitzer;
        Bauplaetze[lot].Stufe = board.Bauplaetze[lot - 1].Stufe;
        Bauplaetze[lot].Typ = board.Bauplaetze[lot - 1].Typ;
    }
}

void ApplyWinParts(const BoardState& board) {
    for (int player = 1; player <= 4; ++player)
        GameState().SetWinPart(static_cast<uint8_t>(player), board.WinParts[player - 1]);
}

} // namespace torvane
