#pragma once

// The players' share values and the exchange companies' prices, turn by turn.

#include <array>
#include <cstdint>
#include <stdexcept>

namespace torvane {

constexpr int HistoryEntries = 16; // entries 0-15
constexpr int ShareValueMax = 10000;
constexpr int ShareValueMin = 1;

// Owners 1..Owners, each with entries 0-15; anything else throws std::out_of_range.
// Entry 0 is the start value; up to turn 15 entry t is the value after turn t, from
// turn 16 on entry 15 is the newest and entry 0 the oldest.
template <int Owners, class Value, int Entries = HistoryEntries> class HistoryTable {
public:
    Value& operator()(int owner, int entry) { return rows_[index(owner)][checked(entry)]; }
    Value operator()(int owner, int entry) const { return rows_[index(owner)][checked(entry)]; }
    // Zeroes entries from firstEntry on, for every owner.
    void clearFrom(int firstEntry) {
        for (auto& row : rows_)
            for (size_t entry = checked(firstEntry); entry < row.size(); ++entry)
                row[entry] = 0;
    }

private:
    static size_t index(int owner) {
        if (owner < 1 || owner > Owners)
            throw std::out_of_range("owner out of range");
        return static_cast<size_t>(owner - 1);
    }
    static size_t checked(int entry) {
        if (entry < 0 || entry >= Entries)
            throw std::out_of_range("entry out of range");
        return static_cast<size_t>(entry);
    }
    std::array<std::array<Value, Entries>, Owners> rows_{};
};

// Players 1-4.
extern HistoryTable<4, int32_t> ShareHistory;
// Exchange companies 1-3.
extern HistoryTable<3, int32_t> CompanyPriceHistory;
// SharesHeld(player, company): company 1-4 the players' companies, 5-7 the exchange
// companies (index 0 unused); only the stock exchange reads and writes it.
extern HistoryTable<4, int16_t, 8> SharesHeld;

// The entry that holds the value of a turn: the turn itself up to 15, then 15.
int CurrentEntry(int turn);
// A player's share value now: his entry of clsGameState's current turn. It is what a
// turn start pays out and what a winner scores.
int32_t CurrentShareValue(int player);

// Moves the four players' share values by their crossroads, lots and car dealers
// and four random draws (none in turn 1), for the current turn of clsGameState.
// A turn below 1 throws std::out_of_range and changes nothing.
void UpdateShareValues();

// Moves the three companies' prices by one random step each.
void UpdateCompanyPrices();

// Round half to even, the rounding of the share and price moves.
int64_t RoundHalfEven(double value);

// Empties the histories but entry 0 (which the launch sets) and the shares held.
void ClearShareTables();

} // namespace torvane
