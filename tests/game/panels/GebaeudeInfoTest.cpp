// The building information panel: filling, refusals, the upgrade and the own panels.

#include "Board.h"
#include "BuildingCosts.h"
#include "BuildingDescriptions.h"
#include "Form.h"
#include "PanelServices.h"
#include "PanelsFixture.h"
#include "Shared.h"
#include "Text.h"
#include "frmGebaeudeInfo.h"

namespace torvane::test {
namespace {

using KindText = std::string clsLanguage::*;

// Kinds that can be upgraded from level 1. The import firm is left out because it is built at
// level 3, where no upgrade is offered. The headquarters has its own test, as its stage is not
// kept on a lot.
const KindText allKinds[] = {&clsLanguage::L_BUILD_WOHNHAUS,  &clsLanguage::L_BUILD_BANK,
                             &clsLanguage::L_BUILD_BOERSE,    &clsLanguage::L_BUILD_SOLARZELLE,
                             &clsLanguage::L_BUILD_SAEGEWERK, &clsLanguage::L_BUILD_BAUERNHOF,
                             &clsLanguage::L_BUILD_AUTOHAUS,  &clsLanguage::L_BUILD_OELPLATTFORM,
                             &clsLanguage::L_BUILD_HOTEL,     &clsLanguage::L_BUILD_DOCKS,
                             &clsLanguage::L_BUILD_HELIPAD,   &clsLanguage::L_BUILD_KRAFTWERK};

class GebaeudeInfo : public PanelsTest {
protected:
    frmGebaeudeInfo& panel() { return forms::Instance<frmGebaeudeInfo>(); }
    // Sends the request through the panel services, as the game view would, and returns the form
    // whether or not the request was accepted. It is the same instance each time, so a reference
    // from an earlier open() also shows the effect of a later one.
    frmGebaeudeInfo& open(int lot, int player = 1) {
        GetPanelServices()->InitializeMenu(lot, player);
        return panel();
    }
    // The lot's Variante-independent record, to compare before and after.
    static std::tuple<uint8_t, std::string, uint8_t, uint8_t> record(int lot) {
        // The tuple holds copies, including the name, so a record taken earlier does not change
        // along with the lot.
        const Bauplatz& b = Bauplaetze[lot];
        return {b.Besitzer, b.Gebaeudename, b.Stufe, b.Typ};
    }
};

TEST_F(GebaeudeInfo, ShowsAndTakesTheNextLevelsPrice) {
    for (const char* language : {"English", "German"}) {
        loadLanguage(language);
        // Captions left from the previous language would stay on a form that is still loaded.
        forms::UnloadAll();
        for (KindText kind : allKinds) {
            // Levels 1 and 2 are the ones with a level above them.
            for (uint8_t level : {1, 2}) {
                const std::string name = Language().*kind;
                SCOPED_TRACE(name + " level " + std::to_string(level));
                placeBuilding(30, 1, kind, level);
                view.calls.clear();
                // The price shown and taken is that of the level to be reached. A building at
                // level 1 is charged the cost for level 2.
                const Ressourcen price = GetGebaeudeCost(level + 1, UpperCase(name));
                // Stocks equal to the price must be enough, and they must all end at zero once the
                // upgrade is paid.
                setStocks(1, price);
                frmGebaeudeInfo& info = open(30);
                ASSERT_TRUE(info.isVisible());
                EXPECT_EQ(info.lblBuildname->Caption(), UpperCase(name));
                EXPECT_EQ(info.lblCurrentUpgrade2->Caption(), std::to_string(level));
                EXPECT_EQ(info.lblUpgradable2->Caption(), std::to_string(level + 1));
                EXPECT_EQ(info.lblCurrentDescribtion->Caption(),
                          GetGebaeudeDescription(name, level));
                EXPECT_EQ(info.lblUpgradeDescribtion->Caption(),
                          GetGebaeudeDescription(name, level + 1));
                EXPECT_EQ(info.costGeld->Caption(), std::to_string(price.Geld));
                EXPECT_EQ(info.costHolz->Caption(), std::to_string(price.Holz));
                click(*info.txtUpgrade);
                EXPECT_EQ(stocksOf(1), Ressourcen{});
                // The call names the lot first. The 1 after it is the same for both levels tried
                // here, so it does not tell the view the new level.
                EXPECT_EQ(view.calls, std::vector<std::string>{"UpgradeBuilding 30 1"});
                EXPECT_EQ(Bauplaetze[30].Stufe, level + 1);
                EXPECT_FALSE(info.isVisible());
            }
        }
    }
}

TEST_F(GebaeudeInfo, HeadquartersStagesPriceTheNextStageAndAddAMove) {
    const std::string name = UpperCase(Language().L_BUILD_FIRMENSITZ);
    // The headquarters goes one step further than other buildings: it starts at stage 0 and can be
    // raised four times, to stage 4.
    for (uint8_t stage = 0; stage <= 3; ++stage) {
        SCOPED_TRACE(stage);
        // Its stage is the player's win part in the game state, not the Stufe of a lot.
        GameState().SetWinPart(1, stage);
        const Ressourcen price = GetGebaeudeCost(stage + 1, name);
        setStocks(1, price);
        // Set back in every round, so that each stage is seen to add exactly one move: 3 per turn
        // become 4, and the moves left in the running turn go from 0 to 1.
        setStock(1, StockLabel::MOVESPERTURN, 3);
        setStock(1, StockLabel::STILLMOVABLE, 0);
        // 255 asks for the headquarters instead of a lot on the board.
        frmGebaeudeInfo& info = open(255);
        EXPECT_EQ(info.lblBuildname->Caption(), name);
        EXPECT_EQ(info.lblCurrentUpgrade2->Caption(), std::to_string(stage));
        // The description does not depend on the stage, so both columns carry the same text,
        // unlike those of the other buildings.
        EXPECT_EQ(info.lblCurrentDescribtion->Caption(), info.lblUpgradeDescribtion->Caption());
        EXPECT_EQ(info.costGeld->Caption(), std::to_string(price.Geld));
        EXPECT_EQ(info.costEnergie->Caption(), std::to_string(price.Energie));
        EXPECT_EQ(info.costNahrung->Caption(), std::to_string(price.Nahrung));
        click(*info.imgUpgrade);
        EXPECT_EQ(stocksOf(1), Ressourcen{});
        EXPECT_EQ(stock(1, StockLabel::MOVESPERTURN), 4);
        EXPECT_EQ(stock(1, StockLabel::STILLMOVABLE), 1);
        EXPECT_EQ(GameState().GetWinPart(1), stage + 1);
    }
    // The last round has raised the win part to 4, and nothing more can be bought from there.
    open(255);
    EXPECT_FALSE(panel().UpgradeOffered());
    EXPECT_FALSE(panel().imgUpgrade->isVisible());
}

TEST_F(GebaeudeInfo, TheHeadquartersJoinsItsTwoTexts) {
    open(255);
    const clsLanguage& text = Language();
    // The comma belongs to the second text. If the loaded language has none, the first text must
    // stand without a trailing separator.
    const std::string expected = text.L_BTEXT_FIRMENSITZ2.empty()
                                     ? text.L_BTEXT_FIRMENSITZ1
                                     : text.L_BTEXT_FIRMENSITZ1 + ", " + text.L_BTEXT_FIRMENSITZ2;
    EXPECT_EQ(panel().lblCurrentDescribtion->Caption(), expected);
}

TEST_F(GebaeudeInfo, TopLevelOffersNoUpgradeAndClicksDoNothing) {
    placeBuilding(30, 1, &clsLanguage::L_BUILD_HOTEL, 3);
    // More than any price asked in these tests, so only the level can be the reason for refusing.
    setStocks(1, {999999, 999999, 999999, 999999, 0});
    frmGebaeudeInfo& info = open(30);
    EXPECT_FALSE(info.UpgradeOffered());
    EXPECT_FALSE(info.txtUpgrade->isVisible());
    // The label is hidden by now, but a click that still reaches it must neither take stocks nor
    // call the view.
    click(*info.txtUpgrade);
    EXPECT_EQ(stocksOf(1), (Ressourcen{999999, 999999, 999999, 999999, 0}));
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(GebaeudeInfo, OneUnitShortChangesNothing) {
    placeBuilding(30, 1, &clsLanguage::L_BUILD_HOTEL, 1);
    Ressourcen price = GetGebaeudeCost(2, UpperCase(Language().L_BUILD_HOTEL));
    // Holz alone is one short and everything else matches the price exactly. The click must change
    // no stock, not even those that would have sufficed, and it leaves the panel open.
    price.Holz -= 1;
    setStocks(1, price);
    frmGebaeudeInfo& info = open(30);
    click(*info.txtUpgrade);
    EXPECT_EQ(stocksOf(1), price);
    EXPECT_EQ(Bauplaetze[30].Stufe, 1);
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(info.isVisible());
}

TEST_F(GebaeudeInfo, RefusesOtherPlayersForeignLotsAndPlacesOffTheBoard) {
    placeBuilding(30, 1, &clsLanguage::L_BUILD_BANK, 1);
    placeBuilding(31, 2, &clsLanguage::L_BUILD_BANK, 1);
    struct Case {
        int lot, player;
    };
    // The first pair is player 2 on a lot of player 1, the second the reverse. Then come the
    // places 0, 93 and 254, the headquarters asked for by player 3, and a player number 0.
    for (Case c : {Case{30, 2}, Case{31, 1}, Case{0, 1}, Case{93, 1}, Case{254, 1}, Case{255, 3},
                   Case{30, 0}}) {
        // Opened successfully in each round, so that the refusal has a visible panel to hide. The
        // reference stays valid for the second open(), which works on the same form.
        frmGebaeudeInfo& info = open(30);
        ASSERT_TRUE(info.isVisible());
        const auto before = record(30);
        // Lot 30 holds a bank, so the player's credit is watched too: a refused request must not
        // touch it.
        const int16_t credit = GameState().GetKredit(1);
        open(c.lot, c.player);
        EXPECT_FALSE(info.isVisible()) << c.lot << " " << c.player;
        // The form still names the lot of the last accepted request, although it is hidden.
        EXPECT_EQ(info.SelGebaeude, 30);
        EXPECT_EQ(record(30), before);
        EXPECT_EQ(GameState().GetKredit(1), credit);
    }
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(GebaeudeInfo, EachKindShowsItsOwnPanelInBothLanguages) {
    for (const char* language : {"English", "German"}) {
        loadLanguage(language);
        // Unload first and fetch the form afterwards, because the table below stores pointers to
        // its child panels and an unload would leave them dangling.
        forms::UnloadAll();
        frmGebaeudeInfo& info = panel();
        // Pairs a kind with the panel only it may show; nullptr marks kinds without one.
        const std::vector<std::pair<KindText, QWidget*>> kindPanels = {
            {&clsLanguage::L_BUILD_BANK, info.pctBankPanel},
            {&clsLanguage::L_BUILD_BOERSE, info.pctBoersePanel},
            {&clsLanguage::L_BUILD_SOLARZELLE, info.pctSolarzellePanel},
            {&clsLanguage::L_BUILD_SAEGEWERK, info.pctSaegewerkPanel},
            {&clsLanguage::L_BUILD_BAUERNHOF, info.pctBauernhofPanel},
            {&clsLanguage::L_BUILD_IMPORTFIRMA, info.pctImportfirmaPanel},
            {&clsLanguage::L_BUILD_WOHNHAUS, nullptr},
            {&clsLanguage::L_BUILD_AUTOHAUS, nullptr},
            {&clsLanguage::L_BUILD_HOTEL, nullptr},
            {&clsLanguage::L_BUILD_KRAFTWERK, nullptr},
        };
        // The form stays loaded while the building on lot 30 changes, so opening has to hide the
        // panel of the kind before as well as show the new one.
        for (const auto& [kind, shown] : kindPanels) {
            placeBuilding(30, 1, kind, 1);
            open(30);
            // Each round checks all panels, not just the expected one. For a kind with nullptr the
            // comparison own == shown is false throughout, so every panel must be hidden.
            for (const auto& [other, own] : kindPanels) {
                if (own) {
                    EXPECT_EQ(own->isVisible(), own == shown)
                        << language << " " << Language().*kind;
                }
            }
        }
        open(255);
        for (const auto& [other, own] : kindPanels) {
            if (own) {
                EXPECT_FALSE(own->isVisible()) << language;
            }
        }
    }
}

TEST_F(GebaeudeInfo, CancelHidesAndChangesNothing) {
    placeBuilding(30, 1, &clsLanguage::L_BUILD_BANK, 1);
    // The stocks are well filled and an upgrade is on offer, so unchanged stocks show that
    // cancelling buys nothing.
    setStocks(1, {50000, 50000, 50000, 50000, 0});
    frmGebaeudeInfo& info = open(30);
    click(*info.TextBtn[0]);
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(view.latency, 30);
    EXPECT_EQ(stocksOf(1), (Ressourcen{50000, 50000, 50000, 50000, 0}));
}

TEST_F(GebaeudeInfo, HoverResetsAndHighlights) {
    placeBuilding(30, 1, &clsLanguage::L_BUILD_BOERSE, 1);
    frmGebaeudeInfo& info = open(30);
    // The picture is under the mouse and the text beside it lights up. Hovering here also marks
    // the build menu as active in the view.
    hover(*info.imgUpgrade);
    EXPECT_EQ(info.txtUpgrade->ForeColor(), QColor(Qt::white));
    EXPECT_TRUE(view.buildMenuActive);

    // The exchange's buttons reset the others but leave the upgrade lit and the view free.
    view.buildMenuActive = false;
    hover(*info.pctBoersePanel->Kauf[3]);
    EXPECT_FALSE(view.buildMenuActive);
    EXPECT_EQ(info.txtUpgrade->ForeColor(), QColor(Qt::white));

    // The cancel button takes the light from the upgrade, which the exchange's buttons had left
    // on.
    hover(*info.TextBtn[0]);
    EXPECT_TRUE(view.buildMenuActive);
    EXPECT_EQ(info.TextBtn[0]->ForeColor(), QColor(Qt::white));
    EXPECT_EQ(info.txtUpgrade->ForeColor(), QColor(192, 192, 255));
    // Moving onto the bare form puts the cancel button back to its resting colour.
    hover(info);
    EXPECT_EQ(info.TextBtn[0]->ForeColor(), QColor(192, 192, 255));
}

} // namespace
} // namespace torvane::test
