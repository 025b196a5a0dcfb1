// The land and water build menus and the hover label, driven through their controls.

#include "Board.h"
#include "Form.h"
#include "PanelServices.h"
#include "PanelsFixture.h"
#include "Shared.h"
#include "Text.h"
#include "frmBuildMenu.h"
#include "frmBuildMenu2.h"
#include "frmCreate.h"
#include "frmGebaeudeInfo.h"
#include "frmQuickInfo.h"

namespace torvane::test {
namespace {

class BuildMenus : public PanelsTest {};

TEST_F(BuildMenus, OpenOnlyForTheCurrentPlayersOwnLot) {
    // The player asking, the player whose turn it is, the owner of the lot, and whether the menu
    // may appear.
    struct Case {
        int player, current, owner;
        bool shown;
    };
    // The menu appears only where all three numbers agree. {2, 1, 1} fails on the asking player,
    // {1, 2, 1} on the turn, {1, 1, 0} and {1, 1, 2} on the owner.
    const Case cases[] = {{1, 1, 1, true}, {2, 1, 1, false}, {1, 2, 1, false},
                          {2, 2, 2, true}, {1, 1, 0, false}, {1, 1, 2, false}};
    // Lot 5 belongs to the land menu and lot 80 to the water menu. The cases share one form per
    // lot, so a refusal must also close the menu that the case before it had opened: the second
    // row hides what the first one showed.
    for (int lot : {5, 80}) {
        for (const Case& c : cases) {
            Bauplaetze[lot].Besitzer = static_cast<uint8_t>(c.owner);
            GameState().currentPlayer = static_cast<uint8_t>(c.current);
            GetPanelServices()->ShowBuildMenu(c.player, lot);
            // The cast gives both branches of the conditional the common base type; two sibling
            // forms would not convert to each other.
            BuildMenuWindow& menu =
                lot < 77 ? static_cast<BuildMenuWindow&>(forms::Instance<frmBuildMenu>())
                         : forms::Instance<frmBuildMenu2>();
            EXPECT_EQ(menu.isVisible(), c.shown)
                << "lot " << lot << " player " << c.player << " current " << c.current;
            // A refused request leaves Lot() at its earlier value, so the number means something
            // only when the menu was shown.
            if (c.shown) {
                EXPECT_EQ(menu.Lot(), lot);
            }
        }
    }
}

TEST_F(BuildMenus, ALotOutsideTheBoardClosesTheMenu) {
    Bauplaetze[5].Besitzer = 1;
    GetPanelServices()->ShowBuildMenu(1, 5);
    ASSERT_TRUE(forms::Instance<frmBuildMenu>().isVisible());
    // Lot 0 is refused and hides the open menu, but the menu still remembers lot 5.
    GetPanelServices()->ShowBuildMenu(1, 0);
    EXPECT_FALSE(forms::Instance<frmBuildMenu>().isVisible());
    EXPECT_EQ(forms::Instance<frmBuildMenu>().Lot(), 5);
    // Called on the form itself, so that the form has to turn down lot 200 without help from the
    // panel services.
    forms::Instance<frmBuildMenu2>().ShowBuildMenu(1, 200);
    EXPECT_FALSE(forms::Instance<frmBuildMenu2>().isVisible());
}

TEST_F(BuildMenus, CaptionsAreTheKindsInUpperCase) {
    frmBuildMenu& land = forms::Instance<frmBuildMenu>();
    // On land the index equals the building's Typ, 1 for the Wohnhaus and 8 for the Autohaus. The
    // water menu starts again at 1, so the Oelplattform with Typ 9 sits at index 1.
    EXPECT_EQ(land.lblBuilding[1]->Caption(), UpperCase(Language().L_BUILD_WOHNHAUS));
    EXPECT_EQ(land.lblBuilding[8]->Caption(), UpperCase(Language().L_BUILD_AUTOHAUS));
    frmBuildMenu2& water = forms::Instance<frmBuildMenu2>();
    EXPECT_EQ(water.lblBuilding[1]->Caption(), UpperCase(Language().L_BUILD_OELPLATTFORM));
    EXPECT_EQ(water.imgBuilding[1]->toolTip().toStdString(), "Ölplattform (Stufe 1)");
}

TEST_F(BuildMenus, AChoiceOpensTheConfirmationWithTheUnchangedName) {
    loadLanguage("German");
    GameSettings().myPlayerNumber = 1;
    Bauplaetze[80].Besitzer = 1;
    GetPanelServices()->ShowBuildMenu(1, 80);
    frmBuildMenu2& water = forms::Instance<frmBuildMenu2>();
    click(*water.imgBuilding[1]);

    // The click passes lot, player and name on to the confirmation. The name must arrive as the
    // language table spells it, not in the upper case of the caption, because it becomes the
    // Gebaeudename of the lot.
    EXPECT_EQ(view.latency, 30);
    frmCreate& create = forms::Instance<frmCreate>();
    EXPECT_TRUE(create.isVisible());
    EXPECT_EQ(create.SelGebaeude, 80);
    EXPECT_EQ(create.BoxSpielernummer, 1);
    EXPECT_EQ(create.BoxGName, "Ölplattform");
    EXPECT_TRUE(water.IsUnloaded());
}

TEST_F(BuildMenus, TheWaterMenuReloadsItsCaptionsAfterAChoice) {
    Bauplaetze[80].Besitzer = 1;
    GetPanelServices()->ShowBuildMenu(1, 80);
    // A choice unloads the water menu. The next request builds a new form, which reads its
    // captions from the language loaded by then.
    click(*forms::Instance<frmBuildMenu2>().imgBuilding[2]);
    loadLanguage("German");
    GetPanelServices()->ShowBuildMenu(1, 80);
    // Has to be fetched again: a reference taken before the click would belong to the unloaded
    // form.
    frmBuildMenu2& reloaded = forms::Instance<frmBuildMenu2>();
    EXPECT_TRUE(reloaded.isVisible());
    EXPECT_EQ(reloaded.lblBuilding[1]->Caption(), "ÖLPLATTFORM");

    // The land menu only hides: it keeps the captions of its load.
    Bauplaetze[5].Besitzer = 1;
    loadLanguage("English");
    GetPanelServices()->ShowBuildMenu(1, 5);
    click(*forms::Instance<frmBuildMenu>().imgBuilding[1]);
    EXPECT_FALSE(forms::Instance<frmBuildMenu>().IsUnloaded());
    EXPECT_FALSE(forms::Instance<frmBuildMenu>().isVisible());
}

TEST_F(BuildMenus, HoveringAMenuBlocksTheViewAndHidesTheHoverLabel) {
    // Both pointers are cast to the base class because a braced list in a range-for needs a single
    // element type.
    for (BuildMenuWindow* menu :
         {static_cast<BuildMenuWindow*>(&forms::Instance<frmBuildMenu>()),
          static_cast<BuildMenuWindow*>(&forms::Instance<frmBuildMenu2>())}) {
        GetPanelServices()->ShowQuickInfo(10, 20);
        ASSERT_TRUE(forms::Instance<frmQuickInfo>().isVisible());
        // Reset in each round, just as the label is shown again, so the second menu cannot pass on
        // what the first one did.
        view.buildMenuActive = false;
        hover(*menu->imgBuilding[2]);
        EXPECT_TRUE(view.buildMenuActive);
        EXPECT_FALSE(forms::Instance<frmQuickInfo>().isVisible());
    }
}

TEST_F(BuildMenus, TheHoverLabelIsFilledPlacedAndHidesUnderTheMouse) {
    PanelServices& panels = *GetPanelServices();
    // The colour is read with red in the high byte: 0xFF0000 becomes QColor(255, 0, 0).
    panels.SetQuickInfo(7, 0xFF0000);
    panels.ShowQuickInfo(133, 95);
    frmQuickInfo& label = forms::Instance<frmQuickInfo>();
    EXPECT_TRUE(label.isVisible());
    EXPECT_EQ(label.pos(), QPoint(133, 95));
    EXPECT_EQ(label.lblUnits->Caption(), "7");
    EXPECT_EQ(label.BesitzerK->BackColor(), QColor(255, 0, 0));
    // The mouse is over a child control, yet the whole label window has to disappear.
    hover(*label.lblUnits);
    EXPECT_FALSE(label.isVisible());
}

TEST_F(BuildMenus, TheEndOfATurnHidesAllFourPanels) {
    Bauplaetze[5].Besitzer = 1;
    // The information panel needs a building, so lot 6 gets one, while lot 5 stays empty for the
    // build menu and the confirmation.
    placeBuilding(6, 1, &clsLanguage::L_BUILD_BANK, 1);
    GetPanelServices()->ShowBuildMenu(1, 5);
    forms::Instance<frmCreate>().InitializeMenu(5, 1, Language().L_BUILD_BANK);
    GetPanelServices()->InitializeMenu(6, 1);
    ASSERT_TRUE(forms::Instance<frmGebaeudeInfo>().isVisible());
    HideBuildingPanels();
    EXPECT_FALSE(forms::Instance<frmGebaeudeInfo>().isVisible());
    EXPECT_FALSE(forms::Instance<frmBuildMenu>().isVisible());
    EXPECT_FALSE(forms::Instance<frmCreate>().isVisible());
    EXPECT_FALSE(forms::Instance<frmBuildMenu2>().isVisible());
}

} // namespace
} // namespace torvane::test
