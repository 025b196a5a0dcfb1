// Thousands of random clicks on every button of every panel from random stocks:
// no stock goes below zero, a refused click changes nothing, and the captions
// agree with the tables behind them.

#include "Board.h"
#include "BuildingCosts.h"
#include "Economy.h"
#include "Form.h"
#include "PanelServices.h"
#include "PanelsFixture.h"
#include "Shared.h"
#include "Shares.h"
#include "Text.h"
#include "frmCreate.h"
#include "frmGebaeudeInfo.h"

#include <functional>
#include <random>

namespace torvane::test {
namespace {

// The state a refused click must leave alone, compared member by member through the defaulted
// operator. The arrays are indexed from 1 like the game's players and companies, so element 0
// stays 0 in both.
struct Snapshot {
    std::map<std::pair<int, StockLabel>, int64_t> stocks;
    std::vector<std::tuple<std::string, uint8_t, uint8_t, uint8_t>> lots;
    std::array<int16_t, 5> credit{};
    std::array<int16_t, 8> shares{};
    size_t viewCalls = 0;
    bool infoShown = false, createShown = false;
    bool operator==(const Snapshot&) const = default;
};

class RandomClicks : public PanelsTest {
protected:
    Snapshot snapshot() {
        Snapshot s;
        s.stocks = stocks.values;
        for (int lot = 1; lot <= BauplatzCount; ++lot) {
            const Bauplatz& b = Bauplaetze[lot];
            s.lots.emplace_back(b.Gebaeudename, b.Stufe, b.Zustand, b.Typ);
        }
        for (int p = 1; p <= 4; ++p)
            s.credit[p] = GameState().GetKredit(p);
        // Holdings are recorded for player 1 only, the player who does the clicking.
        for (int k = 1; k <= 7; ++k)
            s.shares[k] = SharesHeld(1, k);
        // The number of calls is enough: a refused click that sent anything to the view would
        // raise it and break the comparison.
        s.viewCalls = view.calls.size();
        s.infoShown = forms::Instance<frmGebaeudeInfo>().isVisible();
        s.createShown = forms::Instance<frmCreate>().isVisible();
        return s;
    }
    // True when player 1 can pay every part of the exchange. An exact match is enough: 1000 in
    // stock covers a take of 1000, 999 does not.
    bool covers(const Exchange& exchange) const {
        for (const StockAmount& take : exchange.takes)
            if (stock(1, take.label) < take.amount)
                return false;
        return true;
    }
    // A caption as a number; one never filled reads 0.
    static int64_t number(const forms::Label* label) { return label->text().toLongLong(); }
    // Reads the price from the captions, so the expected refusal rests on what the player is shown
    // and not on the cost table.
    static Ressourcen shownPrice(forms::Label* g, forms::Label* e, forms::Label* h,
                                 forms::Label* n) {
        return {int32_t(number(g)), int32_t(number(e)), int32_t(number(h)), int32_t(number(n)), 0};
    }
};

TEST_F(RandomClicks, NothingNegativeAndRefusalsChangeNothing) {
    // The fixed seed repeats the same clicks on each run with the same standard library, so a
    // reported click number can be found again.
    std::mt19937 random(1357);
    auto draw = [&](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    using KindText = std::string clsLanguage::*;
    const KindText kinds[] = {&clsLanguage::L_BUILD_BANK,       &clsLanguage::L_BUILD_BOERSE,
                              &clsLanguage::L_BUILD_SOLARZELLE, &clsLanguage::L_BUILD_SAEGEWERK,
                              &clsLanguage::L_BUILD_BAUERNHOF,  &clsLanguage::L_BUILD_IMPORTFIRMA,
                              &clsLanguage::L_BUILD_HOTEL};
    // All 16 entries are filled because reopen draws turns up to 30 and the current entry moves
    // with the turn.
    for (int e = 0; e <= 15; ++e) {
        for (int k = 1; k <= 4; ++k)
            ShareHistory(k, e) = draw(1, 10000);
        for (int k = 1; k <= 3; ++k)
            CompanyPriceHistory(k, e) = draw(1, 10000);
    }
    frmGebaeudeInfo& info = forms::Instance<frmGebaeudeInfo>();
    frmCreate& create = forms::Instance<frmCreate>();
    auto reopen = [&] {
        GameState().currentTurn = static_cast<int16_t>(draw(1, 30));
        // About one time in six the form is opened with 255 and no building is placed; otherwise
        // lot 30 gets a random kind and level first.
        if (draw(0, 5) == 0) {
            GetPanelServices()->InitializeMenu(255, 1);
        } else {
            placeBuilding(30, 1, kinds[draw(0, 6)], static_cast<uint8_t>(draw(1, 3)));
            GetPanelServices()->InitializeMenu(30, 1);
        }
        // Lot 50 is blanked and given back to player 1, so a building created by an earlier click
        // is gone before the create form opens again.
        Bauplaetze[50] = Bauplatz{};
        Bauplaetze[50].Besitzer = 1;
        create.InitializeMenu(50, 1, Language().*kinds[draw(0, 6)]);
    };

    // Each button with the test that tells whether the click must be refused.
    struct Button {
        forms::ClickableLabel* control;
        // Called just before each click, so it must look at the stocks, debt and captions of that
        // moment and not at values saved when the list was built.
        std::function<bool()> refused;
    };
    BoersePanel& boerse = *info.pctBoersePanel;
    std::vector<Button> buttons = {
        {info.txtUpgrade,
         [&] {
             // The offer is tested before the price, so the cost captions count only when there is
             // an upgrade to buy.
             return !info.UpgradeOffered() ||
                    !covers(PriceOf(shownPrice(info.costGeld, info.costEnergie, info.costHolz,
                                               info.costNahrung)));
         }},
        {create.imgCreate,
         [&] {
             return !covers(PriceOf(shownPrice(create.costGeld, create.costEnergie, create.costHolz,
                                               create.costNahrung)));
         }},
        {info.ImageBtn[1], [&] { return GameState().GetKredit(1) >= Bank::CreditLine; }},
        {info.ImageBtn[2],
         [&] {
             // A repayment takes at most the debt: 500 owed needs 500 money, 2400 owed needs 1000.
             // With no debt the click is refused whatever the money.
             const int debt = GameState().GetKredit(1);
             return debt == 0 || stock(1, StockLabel::GELD) < Bank::RepayAmount(debt);
         }},
    };
    for (int k = 1; k <= 7; ++k) {
        // k is captured by value because the lambda outlives the loop variable; the forms and the
        // fixture live long enough for references.
        buttons.push_back({boerse.Kauf[k], [&, k] {
                               return SharesHeld(1, k) >= Boerse::HoldingMax ||
                                      number(boerse.lblKauf[k]) > stock(1, StockLabel::GELD);
                           }});
        buttons.push_back({boerse.Verkauf[k], [k] { return SharesHeld(1, k) < 1; }});
    }
    const std::pair<SalePanel*, int> sales[] = {{info.pctSolarzellePanel, 1},
                                                  {info.pctSaegewerkPanel, 2},
                                                  {info.pctBauernhofPanel, 3}};
    for (auto [panel, product] : sales)
        buttons.push_back(
            {panel->btnSell, [&, product] { return !covers(Exchanges::Sell(product)); }});
    for (int i = 0; i < 6; ++i)
        buttons.push_back({info.pctImportfirmaPanel->btnTrade[i],
                           [&, i] { return !covers(Exchanges::Trade(i)); }});
    ImportfirmaPanel& firm = *info.pctImportfirmaPanel;
    // Picture and text of a unit are separate controls with the same effect, so both are in the
    // list with the same condition.
    const std::pair<forms::ClickableLabel*, int> units[] = {
        {firm.btnBuyU1, 1}, {firm.txtBuyU1, 1}, {firm.btnBuyU2, 2}, {firm.txtBuyU2, 2}};
    for (auto [control, kind] : units)
        buttons.push_back({control, [&, kind] { return !covers(Exchanges::BuyUnit(kind)); }});

    reopen();
    int refusals = 0;
    for (int clickNumber = 0; clickNumber < 4000; ++clickNumber) {
        // New stocks every 40 clicks, 100 times in all. One draw in four stays within 0 to 60,
        // close to the small unit prices, so that both sides of the limit are met.
        if (clickNumber % 40 == 0) {
            for (StockLabel label : {StockLabel::GELD, StockLabel::ENERGIE, StockLabel::HOLZ,
                                     StockLabel::NAHRUNG, StockLabel::UNITS1, StockLabel::UNITS2})
                setStock(1, label, draw(0, 3) == 0 ? draw(0, 60) : draw(0, 120000));
            // Starts a holding at most seven shares below the largest count of 32767, which buying
            // from zero would hardly reach.
            if (draw(0, 3) == 0)
                SharesHeld(1, draw(1, 7)) = static_cast<int16_t>(draw(32760, 32767));
        }
        // Only the two forms have to be open. Buttons on the panels of other kinds are clicked
        // too, even while those panels are hidden.
        if (!info.isVisible() || !create.isVisible())
            reopen();
        const Button& button = buttons[static_cast<size_t>(draw(0, int(buttons.size()) - 1))];
        // The prediction and the snapshot must both be taken before the click, which may change
        // the stocks they read.
        const bool mustRefuse = button.refused();
        const Snapshot before = snapshot();
        click(*button.control);
        if (mustRefuse) {
            ++refusals;
            ASSERT_EQ(snapshot(), before) << "click " << clickNumber;
        }
        // Checked after accepted clicks as well, and for every player and label in the store.
        for (const auto& [key, value] : stocks.values)
            ASSERT_GE(value, 0) << "click " << clickNumber;
        // The caption is compared only while its panel shows, since a hidden panel need not have
        // been refilled.
        if (info.pctBankPanel->isVisible()) {
            ASSERT_EQ(number(info.pctBankPanel->lblKredit), GameState().GetKredit(1));
        }
        if (boerse.isVisible()) {
            for (int k = 1; k <= 7; ++k)
                ASSERT_EQ(number(boerse.lblOwn[k]), SharesHeld(1, k));
        }
    }
    // Without this the test could pass with the refusal branch hardly ever entered.
    EXPECT_GT(refusals, 100);
}

} // namespace
} // namespace torvane::test
