// The build confirmation over the twelve kinds, in both languages.

#include "Board.h"
#include "BuildingCosts.h"
#include "BuildingDescriptions.h"
#include "Form.h"
#include "Income.h"
#include "PanelsFixture.h"
#include "Shared.h"
#include "Text.h"
#include "frmBuildMenu.h"
#include "frmBuildMenu2.h"
#include "frmCreate.h"

namespace torvane::test {
namespace {

// One kind of building with what the test expects of it. The name is a pointer to a member of the
// language table, so the same row yields the English or the German name, whichever is loaded when
// Language().*kind.name is evaluated. The model is the word the view receives and does not change
// with the language.
struct Kind {
    std::string clsLanguage::*name;
    const char* model;
    uint8_t Typ;
    int lot; // an empty lot of the right ground
};

// Typ runs from 1 to 12 in table order. Types 1 to 8 are built on lot 5, types 9 to 12 on the
// water lot 80.
const Kind kinds[] = {
    {&clsLanguage::L_BUILD_WOHNHAUS, "wohnhaus", 1, 5},
    {&clsLanguage::L_BUILD_BANK, "bank", 2, 5},
    {&clsLanguage::L_BUILD_BOERSE, "börse", 3, 5},
    {&clsLanguage::L_BUILD_SOLARZELLE, "solarzelle", 4, 5},
    {&clsLanguage::L_BUILD_SAEGEWERK, "saegewerk", 5, 5},
    {&clsLanguage::L_BUILD_IMPORTFIRMA, "importfirma", 6, 5},
    {&clsLanguage::L_BUILD_BAUERNHOF, "bauernhof", 7, 5},
    {&clsLanguage::L_BUILD_AUTOHAUS, "autohaus", 8, 5},
    {&clsLanguage::L_BUILD_OELPLATTFORM, "ölplattform", 9, 80},
    {&clsLanguage::L_BUILD_HOTEL, "hotel", 10, 80},
    {&clsLanguage::L_BUILD_DOCKS, "docks", 11, 80},
    {&clsLanguage::L_BUILD_HELIPAD, "helipad", 12, 80},
};

class Create : public PanelsTest {
protected:
    // Goes straight to the confirmation without a build menu. It makes player 1 the owner first
    // and touches nothing else on the lot, so what a test prepared there, such as Variante, is
    // still in place.
    frmCreate& open(int lot, const std::string& name) {
        Bauplaetze[lot].Besitzer = 1;
        frmCreate& create = forms::Instance<frmCreate>();
        create.InitializeMenu(lot, 1, name);
        return create;
    }
};

TEST_F(Create, BuildsEveryKindInBothLanguages) {
    for (const char* language : {"English", "German"}) {
        loadLanguage(language);
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(language) + " " + kind.model);
            // Every round starts from an empty board, fresh forms and an empty call list. Forms
            // kept from the English pass would hold English captions, and old calls would upset
            // the exact comparison below.
            ClearBoard();
            InitBauplaetze();
            forms::UnloadAll();
            view.calls.clear();
            const std::string name = Language().*kind.name;
            const bool firm = kind.Typ == TypImportfirma;
            // Costs are looked up by the upper-case name. Level 1 is asked for the import firm
            // too, although it is then built at level 3.
            const Ressourcen price = GetGebaeudeCost(1, UpperCase(name));
            // Each stock gets the price plus a different remainder. After paying, exactly 7, 3, 2
            // and 1 must be left, so a cost taken from the wrong stock would show.
            setStocks(1, {price.Geld + 7, price.Energie + 3, price.Holz + 2, price.Nahrung + 1, 0});
            placeBuilding(85, 1, &clsLanguage::L_BUILD_OELPLATTFORM, 1); // money the docks raise
            const Ressourcen incomeBefore = CalculateIncome(1, 100000, 100000);
            observer.calls.clear(); // the income also tells the window of the import firm
            // A value that no kind ends up with. It proves that building sets Variante anew, to 1
            // for the Wohnhaus and to 0 for the others.
            Bauplaetze[kind.lot].Variante = 3;

            frmCreate& create = open(kind.lot, name);
            EXPECT_EQ(create.lblSelectedBuilding->Caption(), UpperCase(name) + " (" +
                                                                 Language().L_INTERFACE3_LEVEL +
                                                                 (firm ? " 3)" : " 1)"));
            EXPECT_EQ(create.lblSelectedDescribtion->Caption(), GetGebaeudeDescription(name, 1));
            EXPECT_EQ(create.costGeld->Caption(), std::to_string(price.Geld));
            EXPECT_EQ(create.costEnergie->Caption(), std::to_string(price.Energie));
            EXPECT_EQ(create.costHolz->Caption(), std::to_string(price.Holz));
            EXPECT_EQ(create.costNahrung->Caption(), std::to_string(price.Nahrung));

            click(*create.txtCreate);
            EXPECT_EQ(stocksOf(1), (Ressourcen{7, 3, 2, 1, 0}));
            const Bauplatz& lot = Bauplaetze[kind.lot];
            EXPECT_EQ(lot.Gebaeudename, name);
            EXPECT_EQ(lot.Variante, kind.Typ == TypWohnhaus ? 1 : 0);
            EXPECT_EQ(lot.Stufe, firm ? 3 : 1);
            EXPECT_EQ(lot.Zustand, 2);
            EXPECT_EQ(lot.Typ, kind.Typ);
            EXPECT_EQ(lot.Besitzer, 1);
            EXPECT_TRUE(TypFitsBauplatz(lot.Typ, kind.lot));
            const std::vector<std::string> created = {"CreateBuilding " + std::to_string(kind.lot) +
                                                      " " + kind.model};
            EXPECT_EQ(view.calls, created);
            std::vector<std::string> announced;
            // Only the import firm is announced, in this order: first that its window is visible,
            // then player and lot, here "SetImportfirm 1 5".
            if (firm)
                announced = {"SetImportfirmaVisible True",
                             "SetImportfirm 1 " + std::to_string(kind.lot)};
            EXPECT_EQ(observer.calls, announced);
            // The rules now count the building: the exchange yields nothing of its own and
            // the import firm is announced; every other kind earns.
            observer.calls.clear();
            const Ressourcen incomeAfter = CalculateIncome(1, 100000, 100000);
            EXPECT_EQ(incomeAfter == incomeBefore, kind.Typ == TypBoerse || firm);
            // back() needs at least one recorded call, which only the income of an import firm is
            // sure to leave here.
            if (firm) {
                EXPECT_EQ(observer.calls.back(), "SetImportfirmaVisible True");
            }
            EXPECT_FALSE(create.isVisible());
        }
    }
}

TEST_F(Create, StocksEqualToThePriceAreEnough) {
    // With stocks exactly at the price everything drops to zero, so the check must accept
    // equality. This click goes to the picture, the round over all kinds clicks the text; both
    // have to build.
    const Ressourcen price = GetGebaeudeCost(1, UpperCase(Language().L_BUILD_HOTEL));
    setStocks(1, price);
    click(*open(80, Language().L_BUILD_HOTEL).imgCreate);
    EXPECT_EQ(stocksOf(1), Ressourcen{});
    EXPECT_EQ(Bauplaetze[80].Typ, TypHotel);
}

TEST_F(Create, OneResourceShortChangesNothing) {
    const Ressourcen price = GetGebaeudeCost(1, UpperCase(Language().L_BUILD_WOHNHAUS));
    // In the first row only Geld is one short, in the second only Holz. The other stocks are
    // plentiful, so the refusal can come from that single resource alone.
    const Ressourcen shortBy[] = {{price.Geld - 1, 99999, 99999, 99999, 0},
                                  {99999, 99999, price.Holz - 1, 99999, 0}};
    for (const Ressourcen& before : shortBy) {
        setStocks(1, before);
        Bauplaetze[5] = Bauplatz{};
        frmCreate& create = open(5, Language().L_BUILD_WOHNHAUS);
        // A copy, taken after opening because opening already sets the owner. A reference would
        // follow any change the click makes and compare equal to itself.
        const Bauplatz lot = Bauplaetze[5];
        click(*create.txtCreate);
        EXPECT_EQ(stocksOf(1), before);
        EXPECT_EQ(Bauplaetze[5].Typ, lot.Typ);
        EXPECT_EQ(Bauplaetze[5].Zustand, lot.Zustand);
        EXPECT_TRUE(view.calls.empty());
        // A refusal keeps the confirmation open with its building name, so the player can still
        // cancel or try again.
        EXPECT_TRUE(create.isVisible());
        EXPECT_EQ(create.BoxGName, Language().L_BUILD_WOHNHAUS);
    }
}

TEST_F(Create, CancelReopensTheMenuOfTheLot) {
    GameSettings().myPlayerNumber = 1;
    // Lots 76 and 77 lie on either side of the border between land and water. Cancelling must lead
    // back to the land menu for 76 and to the water menu for 77, once by the text and once by the
    // picture of the button.
    click(*open(76, Language().L_BUILD_BANK).TextBtn[0]);
    EXPECT_EQ(view.latency, 30);
    EXPECT_TRUE(forms::Instance<frmBuildMenu>().isVisible());
    EXPECT_EQ(forms::Instance<frmBuildMenu>().Lot(), 76);
    EXPECT_FALSE(forms::Instance<frmCreate>().isVisible());

    click(*open(77, Language().L_BUILD_DOCKS).ImageBtn[0]);
    EXPECT_TRUE(forms::Instance<frmBuildMenu2>().isVisible());
    EXPECT_EQ(forms::Instance<frmBuildMenu2>().Lot(), 77);
}

TEST_F(Create, HoverLightsOneButtonAtATime) {
    frmCreate& create = open(5, Language().L_BUILD_BANK);
    // White means lit and (192, 192, 255) is the resting colour. The mouse is on the picture, but
    // the text beside it is what lights up.
    hover(*create.imgCreate);
    EXPECT_EQ(create.txtCreate->ForeColor(), QColor(Qt::white));
    EXPECT_TRUE(view.buildMenuActive);
    hover(*create.TextBtn[0]);
    EXPECT_EQ(create.txtCreate->ForeColor(), QColor(192, 192, 255));
    EXPECT_EQ(create.TextBtn[0]->ForeColor(), QColor(Qt::white));
    // Moving onto the text of the create button does not put out the cancel button. Only the
    // picture, the other button or the bare form resets colours, as the next hover shows.
    hover(*create.txtCreate);
    EXPECT_EQ(create.TextBtn[0]->ForeColor(), QColor(Qt::white));
    hover(create);
    EXPECT_EQ(create.TextBtn[0]->ForeColor(), QColor(192, 192, 255));
}

} // namespace
} // namespace torvane::test
