/*
 * Works out share values and company prices turn by turn and keeps them in sliding histories.
 * UpdateShareValues counts the holdings once, scores the four players against each other, adds a
 * random draw and passes the moves to advance, which the company prices use too. Both updates
 * build on the entry before the current turn, so each must run once per turn, in turn order, with
 * entry 0 already set.
 */
#include "Shares.h"

#include "Board.h"
#include "Income.h"
#include "Random.h"
#include "Shared.h"

#include <algorithm>
#include <cmath>

namespace torvane {

HistoryTable<4, int32_t> ShareHistory;
HistoryTable<3, int32_t> CompanyPriceHistory;
HistoryTable<4, int16_t, 8> SharesHeld;

namespace {

struct Weights {
    int ownKreuzung; // per own crossroads
    int ownBauplatz; // per own lot, on top of 3 x Stufe
};

// Players 3 and 4 taking part weigh the own holdings more.
Weights weights(const clsGameSettings& settings) {
    const bool three = settings.Player3_PlayerType != 0;
    const bool four = settings.Player4_PlayerType != 0;
    // Player 3 alone gives weights 2 and 3, player 4 alone 3 and 6, both together 4 and 9.
    return {1 + (three ? 1 : 0) + (four ? 2 : 0), (three ? 3 : 0) + (four ? 6 : 0)};
}

// Per owner 0-4: crossroads, crossroads with 3 or more units, lots, sum of lot levels.
struct Holdings {
    std::array<int, 5> kreuzungen{}, strong{}, lots{}, stufen{};
};

Holdings countHoldings() {
    Holdings h;
    for (int k = 1; k <= KreuzungCount; ++k) {
        const Kreuzung& kreuzung = Kreuzungen[k];
        // The arrays have five places, so an owner above 4 would index past their end.
        if (kreuzung.Besitzer > 4)
            continue;
        ++h.kreuzungen[kreuzung.Besitzer];
        if (kreuzung.Einheiten >= 3)
            ++h.strong[kreuzung.Besitzer];
    }
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        const Bauplatz& platz = Bauplaetze[lot];
        if (platz.Besitzer > 4)
            continue;
        ++h.lots[platz.Besitzer];
        h.stufen[platz.Besitzer] += platz.Stufe;
    }
    return h;
}

// Opponents' holdings count against the player at fixed weights; owner 0 is skipped. At weights 1
// and 0, 5 own crossroads, 2 of them strong, and lot levels summing to 4 add 5 + 4 + 12 = 21.
int32_t score(int player, const Holdings& h, const Weights& w) {
    int32_t total = CarDealerPoints(Bauplaetze, Language(), static_cast<uint8_t>(player));
    for (int owner = 1; owner <= 4; ++owner) {
        if (owner == player)
            total += w.ownKreuzung * h.kreuzungen[owner] + 2 * h.strong[owner] +
                     3 * h.stufen[owner] + w.ownBauplatz * h.lots[owner];
        else
            total -= h.kreuzungen[owner] + 2 * h.strong[owner] + 3 * h.stufen[owner];
    }
    return total;
}

int32_t clampValue(int64_t value) {
    if (value > ShareValueMax)
        value = ShareValueMax;
    if (value < ShareValueMin)
        value = ShareValueMin;
    return static_cast<int32_t>(value);
}

// Writes the value of the turn: entry t up to turn 15, else the window moves down
// and the newest value goes to entry 15.
template <class Table> void advance(Table& table, int owner, int turn, int64_t move) {
    if (turn <= 15) {
        table(owner, turn) = clampValue(table(owner, turn - 1) + move);
        return;
    }
    // Copying upwards from entry 1 reads each value before it is overwritten. Afterwards entry 14
    // holds the previous turn's value, the base for the new one.
    for (int entry = 1; entry < HistoryEntries; ++entry)
        table(owner, entry - 1) = table(owner, entry);
    table(owner, 15) = clampValue(table(owner, 14) + move);
}

// Called before any draw or write, since turn 0 would make advance read entry -1.
int checkedTurn() {
    const int turn = GameState().currentTurn;
    if (turn < 1)
        throw std::out_of_range("share update before turn 1");
    return turn;
}

} // namespace

int CurrentEntry(int turn) {
    return std::clamp(turn, 0, 15);
}

int32_t CurrentShareValue(int player) {
    return ShareHistory(player, CurrentEntry(GameState().currentTurn));
}

// 2.5 gives 2 and 3.5 gives 4; -1.5 has floor -2, which is even and stays.
int64_t RoundHalfEven(double value) {
    const double below = std::floor(value);
    const double rest = value - below;
    if (rest < 0.5)
        return static_cast<int64_t>(below);
    if (rest > 0.5)
        return static_cast<int64_t>(below) + 1;
    const auto even = static_cast<int64_t>(below);
    return even % 2 == 0 ? even : even + 1;
}

void UpdateShareValues() {
    const int turn = checkedTurn();
    const Holdings holdings = countHoldings();
    const Weights w = weights(GameSettings());

    std::array<int64_t, 4> moves{};
    for (int player = 1; player <= 4; ++player) {
        const float x = 200.0f * Rnd() - 100.0f;
        const double floored = std::floor(static_cast<double>(score(player, holdings, w)) + x);
        // Score 21 and a draw of 0.25 give 21 - 50 = -29, times 1.5 = -43.5, rounded to -44. In
        // turn 1 the draw is still taken, but the move is 0.
        moves[player - 1] = turn == 1 ? 0 : RoundHalfEven(1.5 * floored);
    }
    for (int player = 1; player <= 4; ++player)
        advance(ShareHistory, player, turn, moves[player - 1]);
}

void UpdateCompanyPrices() {
    const int turn = checkedTurn();
    for (int company = 1; company <= 3; ++company) {
        const int64_t step = RoundHalfEven(1000.0 * Rnd() - 500.0);
        advance(CompanyPriceHistory, company, turn, step);
    }
}

void ClearShareTables() {
    // Entry 0 is kept because turn 1 builds on it.
    ShareHistory.clearFrom(1);
    CompanyPriceHistory.clearFrom(1);
    SharesHeld.clearFrom(0);
}

} // namespace torvane
