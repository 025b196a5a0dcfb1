/*
 * Holds the rules for money and goods apart from the windows: priced exchanges, bank loans, and
 * share prices with the chart's geometry. TryExchange is the one function here that changes
 * stocks; the others return amounts, tables or positions for a caller to apply. Prices are whole
 * numbers, and their divisions drop the fraction.
 */
#include "Economy.h"

#include "Shares.h"

#include <array>

namespace torvane {

Exchange PriceOf(const Ressourcen& price) {
    return {{{StockLabel::GELD, price.Geld},
             {StockLabel::ENERGIE, price.Energie},
             {StockLabel::HOLZ, price.Holz},
             {StockLabel::NAHRUNG, price.Nahrung}},
            {}};
}

bool TryExchange(PlayerStocks& stocks, int player, const Exchange& exchange) {
    if (player < 1 || player > 4)
        return false;
    // The takes are all tested before the first write, so a refusal leaves the stocks untouched:
    // with 300 money and 40 food, BuyUnit(1) takes nothing. Each test sees the full stock, so a
    // label should stand once in takes.
    for (const StockAmount& take : exchange.takes)
        if (stocks.ReadStock(player, take.label) < take.amount)
            return false;
    for (const StockAmount& take : exchange.takes)
        stocks.WriteStock(player, take.label, stocks.ReadStock(player, take.label) - take.amount);
    for (const StockAmount& give : exchange.gives)
        stocks.WriteStock(player, give.label, stocks.ReadStock(player, give.label) + give.amount);
    return true;
}

bool TryExchange(int player, const Exchange& exchange) {
    PlayerStocks* stocks = GetPlayerStocks();
    return stocks && TryExchange(*stocks, player, exchange);
}

namespace Exchanges {

namespace {
constexpr std::array<StockLabel, 3> products = {StockLabel::ENERGIE, StockLabel::HOLZ,
                                                StockLabel::NAHRUNG};
} // namespace

const Exchange& Sell(int product) {
    static const std::array<Exchange, 3> sales = {{
        {{{products[0], 1000}}, {{StockLabel::GELD, 200}}},
        {{{products[1], 1000}}, {{StockLabel::GELD, 200}}},
        {{{products[2], 1000}}, {{StockLabel::GELD, 200}}},
    }};
    // Products count from 1. at throws for a number outside 1 to 3; 0 wraps to a huge index and
    // throws too.
    return sales.at(static_cast<size_t>(product - 1));
}

const Exchange& Trade(int index) {
    static const std::array<Exchange, 6> trades = {{
        {{{products[0], 1000}}, {{StockLabel::GELD, 750}}},
        {{{products[1], 1000}}, {{StockLabel::GELD, 750}}},
        {{{products[2], 1000}}, {{StockLabel::GELD, 750}}},
        {{{StockLabel::GELD, 1000}}, {{products[0], 750}}},
        {{{StockLabel::GELD, 1000}}, {{products[1], 750}}},
        {{{StockLabel::GELD, 1000}}, {{products[2], 750}}},
    }};
    // Counts from 0, unlike Sell and BuyUnit: 0 to 2 turn goods into money, 3 to 5 money into
    // goods.
    return trades.at(static_cast<size_t>(index));
}

const Exchange& BuyUnit(int kind) {
    static const std::array<Exchange, 2> units = {{
        {{{StockLabel::GELD, 300}, {StockLabel::NAHRUNG, 50}}, {{StockLabel::UNITS1, 1}}},
        {{{StockLabel::GELD, 300}, {StockLabel::HOLZ, 50}}, {{StockLabel::UNITS2, 1}}},
    }};
    return units.at(static_cast<size_t>(kind - 1));
}

} // namespace Exchanges

namespace Bank {

int InterestRate(int level) {
    // Level 1 gives 20, level 3 gives 10.
    return 25 - 5 * level;
}

std::optional<int> Borrow(int debt, int rate) {
    // Tested before the loan, so a debt just below the line still gets a whole one.
    if (debt >= CreditLine)
        return std::nullopt;
    // rate * 10 is rate percent of 1000: a rate of 20 adds 200.
    return debt + LoanAmount + rate * 10;
}

int RepayAmount(int debt) {
    // A negative debt would come back unchanged, so the caller has to test for it.
    return debt < LoanAmount ? debt : LoanAmount;
}

} // namespace Bank

namespace Boerse {

int32_t CompanyValue(int company, int entry) {
    // Companies 5 to 7 are numbers 1 to 3 in the second history.
    return company <= 4 ? ShareHistory(company, entry) : CompanyPriceHistory(company - 4, entry);
}

std::optional<int64_t> BuyPrice(int64_t value, int level) {
    switch (level) {
    case 1:
        // Multiplies before dividing, so less is lost to rounding: 1234 gives 16042 / 100 = 160.
        return value * 13 / 100;
    case 2:
        return value * 11 / 100;
    case 3:
        return value / 10;
    default:
        return std::nullopt;
    }
}

int64_t SellPrice(int64_t value) {
    return value / 10;
}

int SegmentLeft(int company, int segment) {
    return (company == 1 ? 7 : 8) + 30 * (segment - 1);
}

int SegmentRight(int company, int segment) {
    return SegmentLeft(company, segment) + 30;
}

double ValueY(int64_t value) {
    // Screen y grows downward: the maximum value lies at 0 and a value of 0 at ChartHeight.
    return static_cast<double>(ShareValueMax - value) * ChartHeight / ShareValueMax;
}

int TurnLabelLeft(int k) {
    return 71 + 30 * (k - 2);
}

int TurnLabelCaption(int k, int turn) {
    // From turn 16 on the labels move with the game: at turn 20 label 2 reads 6 and label 16 reads
    // 20.
    return turn > 15 ? k + turn - 16 : k - 1;
}

int ColumnCompany(int column) {
    static constexpr std::array<int, 7> order = {7, 6, 5, 1, 2, 3, 4};
    return order.at(static_cast<size_t>(column));
}

int ColumnLeft(int column) {
    return 22 + 70 * column;
}

} // namespace Boerse

} // namespace torvane
