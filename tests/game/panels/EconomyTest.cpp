// The panels' sums without windows: exchanges against stocks, the bank, the
// exchange's prices and the chart's geometry.

#include "Economy.h"
#include "SeamRecorders.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace torvane {
namespace {

using test::PlainPlayerStocks;

// One click on an exchange button. Stocks missing from before are not written at all and count as
// zero: selling 1000 NAHRUNG with no GELD listed ends at 200 GELD.
struct ExchangeCase {
    const char* button;
    const Exchange& exchange;
    std::vector<StockAmount> before;
    std::vector<StockAmount> after; // empty: refused, nothing changes
};

TEST(Economy, ExchangesTakeOnlyWhatTheStocksCover) {
    using enum StockLabel;
    // Most rows come in pairs, one exactly at the price and one a single unit below it. Selling
    // turns 1000 of a good into 200 GELD, a trade turns 1000 into 750. With 1500 HOLZ, btnTrade(1)
    // takes 1000, leaves 500 and adds 750 GELD. A unit costs 300 GELD plus 50 NAHRUNG for the
    // first kind or 50 HOLZ for the second.
    const ExchangeCase cases[] = {
        {"btnSell1", Exchanges::Sell(1), {{ENERGIE, 1000}, {GELD, 0}}, {{ENERGIE, 0}, {GELD, 200}}},
        {"btnSell1", Exchanges::Sell(1), {{ENERGIE, 999}, {GELD, 0}}, {}},
        {"btnSell2", Exchanges::Sell(2), {{HOLZ, 1000}, {GELD, 5}}, {{HOLZ, 0}, {GELD, 205}}},
        {"btnSell2", Exchanges::Sell(2), {{HOLZ, 999}}, {}},
        {"btnSell3", Exchanges::Sell(3), {{NAHRUNG, 1000}}, {{NAHRUNG, 0}, {GELD, 200}}},
        {"btnSell3", Exchanges::Sell(3), {{NAHRUNG, 999}}, {}},
        {"btnTrade(0)", Exchanges::Trade(0), {{ENERGIE, 1000}}, {{ENERGIE, 0}, {GELD, 750}}},
        {"btnTrade(0)", Exchanges::Trade(0), {{ENERGIE, 999}, {GELD, 5000}}, {}},
        {"btnTrade(1)", Exchanges::Trade(1), {{HOLZ, 1500}}, {{HOLZ, 500}, {GELD, 750}}},
        {"btnTrade(2)", Exchanges::Trade(2), {{NAHRUNG, 1000}}, {{NAHRUNG, 0}, {GELD, 750}}},
        {"btnTrade(3)", Exchanges::Trade(3), {{GELD, 1000}}, {{GELD, 0}, {ENERGIE, 750}}},
        {"btnTrade(3)", Exchanges::Trade(3), {{GELD, 999}, {ENERGIE, 5000}}, {}},
        {"btnTrade(4)", Exchanges::Trade(4), {{GELD, 1000}}, {{GELD, 0}, {HOLZ, 750}}},
        {"btnTrade(4)", Exchanges::Trade(4), {{GELD, 999}}, {}},
        {"btnTrade(5)", Exchanges::Trade(5), {{GELD, 1000}}, {{GELD, 0}, {NAHRUNG, 750}}},
        {"btnTrade(5)", Exchanges::Trade(5), {{GELD, 999}}, {}},
        {"btnBuyU1",
         Exchanges::BuyUnit(1),
         {{GELD, 300}, {NAHRUNG, 50}},
         {{GELD, 0}, {NAHRUNG, 0}, {UNITS1, 1}, {UNITS2, 0}}},
        {"btnBuyU1", Exchanges::BuyUnit(1), {{GELD, 300}, {NAHRUNG, 49}, {HOLZ, 50}}, {}},
        {"btnBuyU1", Exchanges::BuyUnit(1), {{GELD, 299}, {NAHRUNG, 50}}, {}},
        {"btnBuyU2",
         Exchanges::BuyUnit(2),
         {{GELD, 300}, {NAHRUNG, 49}, {HOLZ, 50}},
         {{GELD, 0}, {HOLZ, 0}, {NAHRUNG, 49}, {UNITS2, 1}, {UNITS1, 0}}},
        {"btnBuyU2", Exchanges::BuyUnit(2), {{GELD, 300}, {HOLZ, 49}}, {}},
    };
    for (const ExchangeCase& c : cases) {
        // New stocks for each row, so nothing carries over from the exchange before.
        PlainPlayerStocks stocks;
        for (const StockAmount& s : c.before)
            stocks.WriteStock(2, s.label, s.amount);
        // The whole set of values is kept, not just the listed ones. With 300 GELD and 49 NAHRUNG
        // the money would suffice, but a refused purchase must not have taken it before noticing
        // the missing food.
        const auto before = stocks.values;
        const bool made = TryExchange(stocks, 2, c.exchange);
        EXPECT_EQ(made, !c.after.empty()) << c.button;
        if (!made) {
            EXPECT_EQ(stocks.values, before) << c.button;
        }
        for (const StockAmount& s : c.after)
            EXPECT_EQ(stocks.ReadStock(2, s.label), s.amount) << c.button;
    }
}

TEST(Economy, NoExchangeForAPlayerOutsideOneToFour) {
    PlainPlayerStocks stocks;
    for (int player : {0, 5})
        EXPECT_FALSE(TryExchange(stocks, player, Exchanges::Trade(0)));
    // The refusal must come before any write: not even an entry with amount zero may appear.
    EXPECT_TRUE(stocks.values.empty());
}

TEST(Economy, BankLoansAddTheInterestOnceAndStopAtTheCreditLine) {
    EXPECT_EQ(Bank::InterestRate(1), 20);
    EXPECT_EQ(Bank::InterestRate(2), 15);
    EXPECT_EQ(Bank::InterestRate(3), 10);
    int debt = 0;
    // Each loan pays out 1000 and adds 1200 to the debt at 20 percent. The ninth starts from 9600,
    // still under the line of 10000, and ends at 9 * 1200 = 10800. value() would throw if one of
    // them were refused.
    for (int loan = 0; loan < 9; ++loan)
        debt = Bank::Borrow(debt, 20).value();
    EXPECT_EQ(debt, 10800);
    EXPECT_FALSE(Bank::Borrow(debt, 20));
    // The debt before the loan decides. At 10000 nothing more is lent; at 9999 a full loan still
    // goes through and ends above the line, 9999 + 1200 = 11199.
    EXPECT_FALSE(Bank::Borrow(10000, 10));
    EXPECT_EQ(Bank::Borrow(9999, 20), 11199);
    EXPECT_EQ(Bank::Borrow(0, 15), 1150);

    // A repayment is 1000 or the whole debt, whichever is smaller, so the last instalment cannot
    // push the debt below zero.
    EXPECT_EQ(Bank::RepayAmount(500), 500);
    EXPECT_EQ(Bank::RepayAmount(1000), 1000);
    EXPECT_EQ(Bank::RepayAmount(10800), 1000);
}

TEST(Economy, SharePricesAreWholeTenthsOfTheValue) {
    // Buying costs 13, 11 or 10 percent of the value depending on the second argument, while
    // selling pays 10 percent. Running through every value up to 10000 catches a price that rounds
    // instead of cutting off the fraction.
    for (int64_t v = 1; v <= 10000; ++v) {
        ASSERT_EQ(Boerse::BuyPrice(v, 1), (v * 13) / 100) << v;
        ASSERT_EQ(Boerse::BuyPrice(v, 2), (v * 11) / 100) << v;
        ASSERT_EQ(Boerse::BuyPrice(v, 3), v / 10) << v;
        ASSERT_EQ(Boerse::SellPrice(v), v / 10) << v;
    }
    EXPECT_EQ(Boerse::BuyPrice(5000, 1), 650);
    // 4999 * 13 = 64987, and dividing by 100 cuts it to 649. For a value of 7 the product is 91,
    // so the price falls to 0.
    EXPECT_EQ(Boerse::BuyPrice(4999, 1), 649);
    EXPECT_EQ(Boerse::SellPrice(4999), 499);
    EXPECT_EQ(Boerse::BuyPrice(7, 1), 0);
    EXPECT_FALSE(Boerse::BuyPrice(5000, 0));
    EXPECT_FALSE(Boerse::BuyPrice(5000, 4));
}

TEST(Economy, ChartGeometry) {
    // The vertical axis runs downwards: the highest value, 10000, is at 0 and a value of 0 at the
    // full chart height.
    EXPECT_DOUBLE_EQ(Boerse::ValueY(10000), 0);
    EXPECT_DOUBLE_EQ(Boerse::ValueY(0), Boerse::ChartHeight);
    // A value of 1 lies less than one unit above the bottom but not on it, so the position must
    // keep its fraction.
    EXPECT_GT(Boerse::ValueY(1), Boerse::ChartHeight - 1);
    EXPECT_LT(Boerse::ValueY(1), Boerse::ChartHeight);

    // Segments are 30 wide. Company 1 starts at 7, so its segment 15 begins at 7 + 14 * 30 = 427.
    // The others start one further right and end at 8 + 15 * 30 = 458.
    EXPECT_EQ(Boerse::SegmentLeft(1, 1), 7);
    EXPECT_EQ(Boerse::SegmentRight(1, 1), 37);
    EXPECT_EQ(Boerse::SegmentLeft(1, 15), 427);
    for (int company = 2; company <= 7; ++company) {
        EXPECT_EQ(Boerse::SegmentLeft(company, 1), 8);
        EXPECT_EQ(Boerse::SegmentRight(company, 15), 458);
    }
    // Label k (30 wide) stands under the right end of segment k - 1; the chart starts at 45.
    for (int k = 2; k <= 16; ++k)
        EXPECT_LE(std::abs(Boerse::TurnLabelLeft(k) + 15 - (45 + Boerse::SegmentRight(1, k - 1))),
                  5)
            << k;

    struct Turn {
        int turn;
        int first, last; // captions of labels 2 and 16
    };
    // Labels 2 to 16 show fifteen turns. Up to turn 15 they stay at 1 to 15; after that the window
    // slides along and ends at the current turn, so turn 20 gives 6 to 20.
    for (Turn t : {Turn{1, 1, 15}, Turn{15, 1, 15}, Turn{16, 2, 16}, Turn{20, 6, 20}}) {
        EXPECT_EQ(Boerse::TurnLabelCaption(2, t.turn), t.first) << t.turn;
        EXPECT_EQ(Boerse::TurnLabelCaption(16, t.turn), t.last) << t.turn;
    }
    // The columns do not follow the company numbers: 7, 6 and 5 come first, then 1 to 4.
    const int columns[] = {7, 6, 5, 1, 2, 3, 4};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(Boerse::ColumnCompany(c), columns[c]);
}

} // namespace
} // namespace torvane
