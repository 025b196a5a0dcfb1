// The sales, trades and unit purchases, the bank and the stock exchange, driven
// through the buttons of the kinds' own panels.

#include "Board.h"
#include "BuildingCosts.h"
#include "BuildingDescriptions.h"
#include "Economy.h"
#include "Form.h"
#include "PanelServices.h"
#include "PanelsFixture.h"
#include "Shared.h"
#include "Shares.h"
#include "Text.h"
#include "frmBuildMenu.h"
#include "frmCreate.h"
#include "frmGebaeudeInfo.h"

#include <QImage>

namespace torvane::test {
namespace {

class Trading : public PanelsTest {
protected:
    // Places the building before opening, because the form is filled from the lot's record. Tests
    // keep the returned reference and see the same form refilled by later InitializeMenu calls.
    frmGebaeudeInfo& openKind(std::string clsLanguage::*kind, uint8_t level = 1, int lot = 30) {
        placeBuilding(lot, 1, kind, level);
        GetPanelServices()->InitializeMenu(lot, 1);
        return forms::Instance<frmGebaeudeInfo>();
    }
    // Writes one entry for all seven companies: the four players' and the three others, which live
    // in separate tables.
    void setHistories(int entry, int32_t value) {
        for (int k = 1; k <= 4; ++k)
            ShareHistory(k, entry) = value;
        for (int k = 1; k <= 3; ++k)
            CompanyPriceHistory(k, entry) = value;
    }
};

TEST_F(Trading, ButtonsExchangeOnlyWhatTheStocksCover) {
    using enum StockLabel;
    // One open form is enough for all the cases, including the sale buttons, which belong to the
    // panels of other kinds.
    frmGebaeudeInfo& info = openKind(&clsLanguage::L_BUILD_IMPORTFIRMA, 3);
    ImportfirmaPanel& firm = *info.pctImportfirmaPanel;
    struct Case {
        const char* name;
        forms::ClickableLabel* button;
        // Labels left out of before start at 0 because the store is cleared; after names only the
        // stocks worth checking.
        std::vector<StockAmount> before, after;
    };
    // A trade turns 1000 of one stock into 750 of another, a sale turns 1000 into 200 money. Each
    // short case lacks a single unit. Trade 1 pays in wood, so 999 money is no obstacle and
    // becomes 999 + 750 = 1749, while trade 4 pays in money and is refused with the same stocks.
    const Case cases[] = {
        {"btnTrade(0)", firm.btnTrade[0], {{ENERGIE, 1000}}, {{ENERGIE, 0}, {GELD, 750}}},
        {"btnTrade(0) short", firm.btnTrade[0], {{ENERGIE, 999}}, {{ENERGIE, 999}, {GELD, 0}}},
        {"btnTrade(3)", firm.btnTrade[3], {{GELD, 1000}}, {{GELD, 0}, {ENERGIE, 750}}},
        {"btnTrade(4) short",
         firm.btnTrade[4],
         {{GELD, 999}, {HOLZ, 1000}},
         {{GELD, 999}, {HOLZ, 1000}}},
        {"btnTrade(1) with 999 money",
         firm.btnTrade[1],
         {{GELD, 999}, {HOLZ, 1000}},
         {{GELD, 1749}, {HOLZ, 0}}},
        {"txtBuyU1",
         firm.txtBuyU1,
         {{GELD, 300}, {NAHRUNG, 50}},
         {{GELD, 0}, {NAHRUNG, 0}, {UNITS1, 1}}},
        {"btnBuyU1 short", firm.btnBuyU1, {{GELD, 300}, {NAHRUNG, 49}}, {{GELD, 300}, {UNITS1, 0}}},
        {"btnBuyU2",
         firm.btnBuyU2,
         {{GELD, 300}, {NAHRUNG, 49}, {HOLZ, 50}},
         {{GELD, 0}, {HOLZ, 0}, {UNITS2, 1}, {UNITS1, 0}}},
        {"txtBuyU2 short", firm.txtBuyU2, {{GELD, 299}, {HOLZ, 50}}, {{GELD, 299}, {UNITS2, 0}}},
        {"btnSell1",
         info.pctSolarzellePanel->btnSell,
         {{ENERGIE, 1000}},
         {{ENERGIE, 0}, {GELD, 200}}},
        {"btnSell2 short",
         info.pctSaegewerkPanel->btnSell,
         {{HOLZ, 999}},
         {{HOLZ, 999}, {GELD, 0}}},
        {"btnSell3",
         info.pctBauernhofPanel->btnSell,
         {{NAHRUNG, 1000}},
         {{NAHRUNG, 0}, {GELD, 200}}},
    };
    for (const Case& c : cases) {
        // Drops what the previous case left, or its money could pay for this one.
        stocks.values.clear();
        for (const StockAmount& s : c.before)
            setStock(1, s.label, s.amount);
        // Set to 0 first so that the 30 below must come from this click. It is expected after
        // refused clicks too.
        view.latency = 0;
        click(*c.button);
        EXPECT_EQ(view.latency, 30) << c.name;
        for (const StockAmount& s : c.after)
            EXPECT_EQ(stock(1, s.label), s.amount) << c.name;
    }
}

TEST_F(Trading, TenClicksMakeTenTrades) {
    frmGebaeudeInfo& info = openKind(&clsLanguage::L_BUILD_IMPORTFIRMA, 3);
    setStock(1, StockLabel::GELD, 10500);
    // Every click must count, with no pause or reopening between them: 10500 - 10 * 1000 leaves
    // 500, and 10 * 750 gives 7500.
    for (int i = 0; i < 10; ++i)
        click(*info.pctImportfirmaPanel->btnTrade[5]);
    EXPECT_EQ(stock(1, StockLabel::GELD), 500);
    EXPECT_EQ(stock(1, StockLabel::NAHRUNG), 7500);
}

TEST_F(Trading, NobodyTradesForAPlayerNumberOutsideOneToFour) {
    // Opened while the player number is still 1; the number is changed afterwards, so the clicks
    // themselves have to look at it.
    frmGebaeudeInfo& info = openKind(&clsLanguage::L_BUILD_IMPORTFIRMA, 3);
    for (int player : {0, 5}) {
        GameSettings().myPlayerNumber = static_cast<uint8_t>(player);
        // Numbers 0 to 5 all get ample stocks, so an unchanged store cannot be put down to a lack
        // of money or goods.
        for (int p = 0; p <= 5; ++p)
            setStocks(p, {5000, 5000, 5000, 5000, 0});
        const auto before = stocks.values;
        for (forms::Image* button : info.pctImportfirmaPanel->btnTrade)
            click(*button);
        click(*info.pctImportfirmaPanel->btnBuyU1);
        EXPECT_EQ(stocks.values, before);
    }
}

TEST_F(Trading, BankLendsAtItsLevelsRate) {
    for (uint8_t level : {1, 2, 3}) {
        // The loop shares one game, so the debt of the previous level has to be cleared before the
        // sum below can hold.
        GameState().SetKredit(1, 0);
        frmGebaeudeInfo& info = openKind(&clsLanguage::L_BUILD_BANK, level);
        // Kept as a copy, because the click below may refill the panel.
        const std::string rate = info.pctBankPanel->lblZinssatz->Caption();
        // The bank's own description names the same rate.
        EXPECT_NE(GetGebaeudeDescription(Language().L_BUILD_BANK, level).find(" " + rate + "% "),
                  std::string::npos)
            << int(level);
        setStock(1, StockLabel::GELD, 0);
        click(*info.ImageBtn[1]);
        // Interest is added once, at the loan: 10 * rate is rate percent of 1000, so a rate of 20
        // gives a debt of 1200.
        EXPECT_EQ(GameState().GetKredit(1), 1000 + 10 * std::stoi(rate));
        // The caption has to follow at once, without the menu being opened again.
        EXPECT_EQ(info.pctBankPanel->lblKredit->Caption(),
                  std::to_string(GameState().GetKredit(1)));
        EXPECT_EQ(stock(1, StockLabel::GELD), 1000);
    }
}

TEST_F(Trading, NineLoansThenTheMessage) {
    frmGebaeudeInfo& info = openKind(&clsLanguage::L_BUILD_BANK, 1);
    setStock(1, StockLabel::GELD, 0);
    // Each loan at level 1 adds 1200 to the debt and 1000 to the money. The limit is tested
    // against the debt before the loan, so the ninth is still granted at 9600 and the tenth is
    // refused at 10800.
    for (int i = 0; i < 9; ++i)
        click(*info.ImageBtn[1]);
    EXPECT_EQ(GameState().GetKredit(1), 10800);
    EXPECT_EQ(stock(1, StockLabel::GELD), 9000);
    EXPECT_TRUE(messages.empty());
    click(*info.ImageBtn[1]);
    // An ASSERT, since the next lines index the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, Language().L_BTEXT_EX_ERROR2);
    EXPECT_EQ(messages[0].title, Language().L_BTEXT_EX_ERROR1);
    EXPECT_EQ(GameState().GetKredit(1), 10800);
    EXPECT_EQ(stock(1, StockLabel::GELD), 9000);
    EXPECT_TRUE(info.isVisible());
}

TEST_F(Trading, RepaymentsTakeAThousandOrTheRest) {
    frmGebaeudeInfo& info = openKind(&clsLanguage::L_BUILD_BANK, 1);
    struct Case {
        int debt, money;
        int debtAfter, moneyAfter;
    };
    // A click repays 1000 or the whole debt if that is less, and only when the money covers it:
    // 2400 with 1000 money becomes 1400 and 0, but with 999 nothing is paid, not even a part.
    const Case cases[] = {{500, 5000, 0, 4500},   {0, 5000, 0, 5000},     {1000, 1000, 0, 0},
                          {1000, 999, 1000, 999}, {2400, 999, 2400, 999}, {2400, 1000, 1400, 0}};
    for (const Case& c : cases) {
        GameState().SetKredit(1, static_cast<int16_t>(c.debt));
        setStock(1, StockLabel::GELD, c.money);
        click(*info.ImageBtn[2]);
        EXPECT_EQ(GameState().GetKredit(1), c.debtAfter) << c.debt << " " << c.money;
        EXPECT_EQ(stock(1, StockLabel::GELD), c.moneyAfter) << c.debt << " " << c.money;
    }
    // The debt does not grow by itself: interest was charged at the loan.
    GameState().SetKredit(1, 1200);
    // Filling the panel again must not add interest.
    GetPanelServices()->InitializeMenu(30, 1);
    EXPECT_EQ(info.pctBankPanel->lblKredit->Caption(), "1200");
    // Covers the refused repayments above as well: they pass without a message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(Trading, SharePricesFollowTheCurrentEntryAtEveryLevel) {
    // The turns lie on both sides of 15, the last entry, so both early turns and those beyond the
    // table's end are tried.
    for (int turn : {1, 9, 15, 16, 40}) {
        GameState().currentTurn = static_cast<int16_t>(turn);
        const int entry = CurrentEntry(turn);
        // The values sit next to rounding steps. With v = 7 company 1 is worth 8, and its price is
        // 8 * 13 / 100 = 1 at level 1 but 8 * 11 / 100 = 0 at level 2.
        for (int32_t v : {1, 7, 8, 99, 100, 4999, 5000, 9999, 10000}) {
            for (int k = 1; k <= 4; ++k)
                ShareHistory(k, entry) = v + k;
            // Comes to v + k - 4, so all seven companies differ and a caption filled from the
            // wrong one is noticed. For v = 1 the values are -2, -1 and 0, whose prices all round
            // to 0.
            for (int k = 1; k <= 3; ++k)
                CompanyPriceHistory(k, entry) = v + 4 + k - 8;
            for (uint8_t level : {1, 2, 3}) {
                frmGebaeudeInfo& info = openKind(&clsLanguage::L_BUILD_BOERSE, level);
                for (int k = 1; k <= 7; ++k) {
                    const int64_t value =
                        k <= 4 ? ShareHistory(k, entry) : CompanyPriceHistory(k - 4, entry);
                    // Multiplied before dividing, so only the final price is cut: 5000 costs 650,
                    // 550 or 500 by level. Dividing first would lose the remainder of the value.
                    const int64_t buy = level == 1   ? value * 13 / 100
                                        : level == 2 ? value * 11 / 100
                                                     : value / 10;
                    ASSERT_EQ(info.pctBoersePanel->lblKauf[k]->Caption(), std::to_string(buy))
                        << turn << " " << v << " " << int(level) << " " << k;
                    // The selling price is a tenth at every level, so at level 3 buying and
                    // selling cost the same.
                    ASSERT_EQ(info.pctBoersePanel->lblVerkauf[k]->Caption(),
                              std::to_string(value / 10));
                }
            }
        }
    }
}

TEST_F(Trading, BuyingAndSellingShares) {
    GameState().currentTurn = 1;
    setHistories(1, 5000);
    frmGebaeudeInfo& info = openKind(&clsLanguage::L_BUILD_BOERSE, 1);
    BoersePanel& boerse = *info.pctBoersePanel;
    // 5000 * 13 / 100 to buy and 5000 / 10 to sell.
    EXPECT_EQ(boerse.lblKauf[5]->Caption(), "650");
    EXPECT_EQ(boerse.lblVerkauf[5]->Caption(), "500");

    // Exactly two shares at 650, so the third click below meets an empty purse.
    setStock(1, StockLabel::GELD, 1300);
    click(*boerse.Kauf[5]);
    click(*boerse.Kauf[5]);
    EXPECT_EQ(stock(1, StockLabel::GELD), 0);
    EXPECT_EQ(SharesHeld(1, 5), 2);
    EXPECT_EQ(boerse.lblOwn[5]->Caption(), "2");
    EXPECT_TRUE(messages.empty());

    // Too little money brings a message and leaves the holding alone.
    click(*boerse.Kauf[5]);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, Language().L_BTEXT_EX2_ERROR1);
    EXPECT_EQ(messages[0].title, Language().L_BTEXT_EX2_ERROR2);
    EXPECT_EQ(SharesHeld(1, 5), 2);

    click(*boerse.Verkauf[5]);
    EXPECT_EQ(stock(1, StockLabel::GELD), 500);
    EXPECT_EQ(SharesHeld(1, 5), 1);
    // Selling a share that is not held pays nothing; the money stays at the 500 from the sale
    // before.
    click(*boerse.Verkauf[1]);
    EXPECT_EQ(stock(1, StockLabel::GELD), 500);
    EXPECT_EQ(SharesHeld(1, 1), 0);

    // Holdings outlive a load of the board and show again on the next filling.
    GetPanelServices()->InitializeMenu(30, 1);
    EXPECT_EQ(boerse.lblOwn[5]->Caption(), "1");
}

TEST_F(Trading, AHoldingStopsAtTheLargestCount) {
    // 5 * 13 / 100 rounds to 0, so shares are free and only the largest count can stop the
    // purchase.
    setHistories(1, 5);
    frmGebaeudeInfo& info = openKind(&clsLanguage::L_BUILD_BOERSE, 1);
    // One below the limit: the first click must still succeed, the second must not push the 16-bit
    // count past 32767.
    SharesHeld(1, 6) = 32766;
    setStock(1, StockLabel::GELD, 0);
    click(*info.pctBoersePanel->Kauf[6]);
    EXPECT_EQ(SharesHeld(1, 6), 32767);
    click(*info.pctBoersePanel->Kauf[6]);
    EXPECT_EQ(SharesHeld(1, 6), 32767);
    EXPECT_EQ(info.pctBoersePanel->lblOwn[6]->Caption(), "32767");
    // Unlike a lack of money, a full holding is refused without a message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(Trading, TheChartFollowsTheTurn) {
    setHistories(0, 5000);
    setHistories(1, 10000);
    GameState().currentTurn = 1;
    frmGebaeudeInfo& info = openKind(&clsLanguage::L_BUILD_BOERSE, 1);
    BoerseChart& chart = *info.pctBoersePanel->Picture1;
    EXPECT_DOUBLE_EQ(chart.StartLineY, Boerse::ValueY(GameSettings().GetAktien()));
    EXPECT_TRUE(chart.Spieler[1][1].visible);
    EXPECT_FALSE(chart.Spieler[1][2].visible);
    EXPECT_DOUBLE_EQ(chart.Spieler[1][1].y1, Boerse::ValueY(5000));
    EXPECT_DOUBLE_EQ(chart.Spieler[1][1].y2, 0); // 10000 on the top edge

    // Each entry gets its own value, 100 to 1600, so the end of the last line shows which entry it
    // was drawn from.
    for (int e = 0; e <= 15; ++e)
        setHistories(e, 100 * (e + 1));
    GameState().currentTurn = 20;
    GetPanelServices()->InitializeMenu(30, 1);
    EXPECT_TRUE(chart.Spieler[7][15].visible);
    EXPECT_DOUBLE_EQ(chart.Spieler[7][15].y2, Boerse::ValueY(1600));
    // At turn 20 the labels have moved on: label 16 names the current turn and label 2 the one 14
    // turns earlier, 20 - 14 = 6.
    EXPECT_EQ(info.pctBoersePanel->lblTurn[2]->Caption(), "6");
    EXPECT_EQ(info.pctBoersePanel->lblTurn[16]->Caption(), "20");

    // Back to an earlier turn (a loaded game): the labels read 1 to 15 again.
    GameState().currentTurn = 3;
    GetPanelServices()->InitializeMenu(30, 1);
    EXPECT_EQ(info.pctBoersePanel->lblTurn[2]->Caption(), "1");
    EXPECT_EQ(info.pctBoersePanel->lblTurn[16]->Caption(), "15");
    EXPECT_TRUE(chart.Spieler[1][3].visible);
    EXPECT_FALSE(chart.Spieler[1][4].visible);
}

TEST_F(Trading, AbsentPlayersColumnsAndLinesHideAndComeBack) {
    GameSettings().Player3_PlayerType = 0;
    GameState().currentTurn = 20;
    frmGebaeudeInfo& info = openKind(&clsLanguage::L_BUILD_BOERSE, 1);
    BoersePanel& boerse = *info.pctBoersePanel;
    EXPECT_FALSE(boerse.Kauf[3]->isVisible());
    EXPECT_FALSE(boerse.lblPLName[3]->isVisible());
    EXPECT_FALSE(boerse.Picture1->Spieler[3][4].visible);
    EXPECT_TRUE(boerse.Kauf[2]->isVisible());
    // Companies 5 to 7 belong to no player and must not be hidden along with the third one.
    EXPECT_TRUE(boerse.Kauf[7]->isVisible());
    EXPECT_TRUE(boerse.Picture1->Spieler[5][4].visible);

    GameSettings().Player3_PlayerType = 2;
    GameSettings().Player3_Name = "Carla";
    // Visibility and names are settled when the panel is filled, so the changed settings need a
    // new opening.
    GetPanelServices()->InitializeMenu(30, 1);
    EXPECT_TRUE(boerse.Kauf[3]->isVisible());
    EXPECT_EQ(boerse.lblPLName[3]->Caption(), "Carla");
    EXPECT_TRUE(boerse.Picture1->Spieler[3][4].visible);
}

// A name is cut at its column's line: the longest covers neither the next
// column's caption nor an empty column beside it, and short ones show whole.
TEST_F(Trading, NamesStayInTheirColumns) {
    const std::string longest(99, 'W');
    GameSettings().Player1_Name = longest;
    GameSettings().Player2_Name = "Bo";
    GameSettings().Player3_PlayerType = 2;
    GameSettings().Player3_Name = longest; // beside the empty fourth column
    frmGebaeudeInfo& info = openKind(&clsLanguage::L_BUILD_BOERSE, 1);
    BoersePanel& boerse = *info.pctBoersePanel;
    // The picture check at the end relies on this column being empty.
    ASSERT_FALSE(boerse.lblPLName[4]->isVisible());

    // Walks the columns from left to right by position; ColumnCompany tells which company stands
    // there, as the order on screen differs from the numbering.
    for (int column = 0; column < Boerse::Companies; ++column) {
        const forms::Label& name = *boerse.lblPLName[Boerse::ColumnCompany(column)];
        SCOPED_TRACE(name.Caption());
        // In Qt right() is the last pixel inside the rectangle, so it has to lie before the left
        // edge of the next column.
        EXPECT_LT(name.geometry().right(), Boerse::ColumnLeft(column + 1));
        // Only the long name may be cut; every other one has to fit its label in full.
        if (name.Caption() != longest) {
            EXPECT_LE(name.fontMetrics().horizontalAdvance(name.text()), name.width());
        }
    }
    // The cut is a matter of drawing: the caption itself keeps all 99 letters.
    EXPECT_EQ(boerse.lblPLName[1]->Caption(), longest);

    // What the player sees: no letter in the empty column's caption row.
    const QImage shown = boerse.grab().toImage();
    // Counts pure white pixels, the colour of the letters, inside the caption row of the empty
    // column. The geometry checks above would miss text painted outside its label.
    int white = 0;
    for (int y = 154; y < 166; ++y)
        for (int x = Boerse::ColumnLeft(6) + 2; x < Boerse::ColumnLeft(7); ++x)
            white += shown.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_EQ(white, 0);
}

TEST_F(Trading, BuildOpenBorrowUpgradeReopen) {
    GameSettings().myPlayerNumber = 1;
    // The lot needs an owner before the build menu is opened for it.
    Bauplaetze[40].Besitzer = 1;
    setStocks(1, {100000, 100000, 100000, 100000, 0});
    GetPanelServices()->ShowBuildMenu(1, 40);
    click(*forms::Instance<frmBuildMenu>().imgBuilding[2]);
    click(*forms::Instance<frmCreate>().txtCreate);
    // The remaining steps need a bank on the lot, so the test stops here if the two clicks did not
    // build one.
    ASSERT_EQ(Bauplaetze[40].Typ, TypBank);

    GetPanelServices()->InitializeMenu(40, 1);
    frmGebaeudeInfo& info = forms::Instance<frmGebaeudeInfo>();
    EXPECT_EQ(info.pctBankPanel->lblZinssatz->Caption(), "20");
    click(*info.ImageBtn[1]);
    EXPECT_EQ(GameState().GetKredit(1), 1200);
    click(*info.imgUpgrade);
    // Opened again after the upgrade so that the captions are read from the lot's new level.
    GetPanelServices()->InitializeMenu(40, 1);
    EXPECT_EQ(info.lblCurrentUpgrade2->Caption(), "2");
    EXPECT_EQ(info.pctBankPanel->lblZinssatz->Caption(), "15");
    // At level 2 the form offers level 3, so the price shown is that of the next level. The cost
    // table is asked with the name in upper case.
    EXPECT_EQ(info.costGeld->Caption(),
              std::to_string(GetGebaeudeCost(3, UpperCase(Language().L_BUILD_BANK)).Geld));
    // The loan taken at level 1 outlives the upgrade and is not recalculated at the lower rate.
    EXPECT_EQ(info.pctBankPanel->lblKredit->Caption(), "1200");

    HideBuildingPanels();
    EXPECT_FALSE(info.isVisible());
}

} // namespace
} // namespace torvane::test
