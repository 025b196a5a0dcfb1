#pragma once

// The sums the building panels take and pay, in plain C++: prices against a
// player's stocks, the fixed exchanges, the bank and the stock exchange. The
// windows read their captions, call these and write the results back.

#include "PlayerStocks.h"
#include "Ressourcen.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace torvane {

struct StockAmount {
    StockLabel label;
    int64_t amount;
};

// What a button takes from a player's stocks and what it gives him. A stock that
// is taken from is also what must cover the take.
struct Exchange {
    std::vector<StockAmount> takes;
    std::vector<StockAmount> gives;
};

// Money, energy, wood and food of a price.
Exchange PriceOf(const Ressourcen& price);

// Makes the exchange for player 1..4 when every take is covered (equal is enough);
// otherwise changes nothing. True when it was made.
bool TryExchange(PlayerStocks& stocks, int player, const Exchange& exchange);
// The same on the registered label store; false without one.
bool TryExchange(int player, const Exchange& exchange);

// The fixed exchanges of the solar cells, sawmill, farm and import firm.
namespace Exchanges {
const Exchange& Sell(int product); // 1 energy, 2 wood, 3 food: 1000 of it for 200 money
const Exchange& Trade(int index);  // 0..2 product for 750 money; 3..5 1000 money for 750 product
const Exchange& BuyUnit(int kind); // 1 soldier (300 money, 50 food), 2 ship (300 money, 50 wood)
} // namespace Exchanges

// The bank.
namespace Bank {
constexpr int LoanAmount = 1000;
constexpr int CreditLine = 10000;
// Per cent: 20, 15, 10 at levels 1..3.
int InterestRate(int level);
// The debt after one more loan, or nothing when the debt has reached the credit line.
std::optional<int> Borrow(int debt, int rate);
// What one repayment takes: 1000, or the whole debt below that.
int RepayAmount(int debt);
} // namespace Bank

// The stock exchange.
namespace Boerse {
constexpr int Companies = 7;
constexpr int HoldingMax = 32767; // one 16-bit count
// Company 1..4 a player's share value, 5..7 an exchange company's price, at entry e.
int32_t CompanyValue(int company, int entry);
// 130, 110 or 100 per cent of a tenth of the value at levels 1..3; nothing at another level.
std::optional<int64_t> BuyPrice(int64_t value, int level);
int64_t SellPrice(int64_t value);

// Chart geometry in the chart's pixels, y measured from the top edge (value 10000).
constexpr int ChartWidth = 469;
constexpr int ChartHeight = 136;
constexpr int ChartSegments = 15;
// Left and right x of segment i (1..15) of company k's line.
int SegmentLeft(int company, int segment);
int SegmentRight(int company, int segment);
// The height of a value on the chart's scale: 10000 on the top edge, 0 on the bottom.
double ValueY(int64_t value);
// Left x of the turn label k (2..16), under the right end of segment k - 1.
int TurnLabelLeft(int k);
// The caption of turn label k at turn T: the turn each segment end stands for.
int TurnLabelCaption(int k, int turn);
// The company in column c (0..6 from the left): 7, 6, 5, 1, 2, 3, 4.
int ColumnCompany(int column);
int ColumnLeft(int column);
} // namespace Boerse

} // namespace torvane
