/*
 * Passes calls made through PanelServices on to the shared instances of the panel windows. Asking
 * for an instance loads the window if needed, which CreatePanel relies on and hideIfLoaded avoids.
 * RegisterBuildingPanels has to run before the panels can be reached this way.
 */
#include "BuildingPanels.h"

#include "Board.h"
#include "frmBuildMenu.h"
#include "frmBuildMenu2.h"
#include "frmCreate.h"
#include "frmGebaeudeInfo.h"
#include "frmQuickInfo.h"

namespace torvane {

namespace {

// Hides a loaded panel; one not loaded is hidden already and stays unloaded.
template <class T> void hideIfLoaded() {
    // Tested first because Instance would load the window just to hide it.
    if (forms::IsLoaded<T>())
        forms::Instance<T>().Hide();
}

} // namespace

void BuildingPanels::ShowBuildMenu(int Spielernummer, int Gebaeudenummer) {
    // Numbers up to LandBauplaetze open the land menu, higher ones the water menu; 0 and below
    // also take the land branch.
    if (Gebaeudenummer <= LandBauplaetze)
        forms::Instance<frmBuildMenu>().ShowBuildMenu(Spielernummer, Gebaeudenummer);
    else
        forms::Instance<frmBuildMenu2>().ShowBuildMenu(Spielernummer, Gebaeudenummer);
}

void BuildingPanels::InitializeMenu(int Gebaeudenummer, int Spielernummer) {
    forms::Instance<frmGebaeudeInfo>().InitializeMenu(Gebaeudenummer, Spielernummer);
}

void BuildingPanels::CreatePanel(Panel panel) {
    switch (panel) {
    case Panel::BuildMenu:
        // The returned reference is dropped: the call is made to load the window, and nothing here
        // shows it.
        forms::Instance<frmBuildMenu>();
        break;
    case Panel::BuildMenu2:
        forms::Instance<frmBuildMenu2>();
        break;
    case Panel::Create:
        forms::Instance<frmCreate>();
        break;
    case Panel::GebaeudeInfo:
        forms::Instance<frmGebaeudeInfo>();
        break;
    case Panel::QuickInfo:
        forms::Instance<frmQuickInfo>();
        break;
    }
}

void BuildingPanels::HidePanel(Panel panel) {
    switch (panel) {
    case Panel::BuildMenu:
        hideIfLoaded<frmBuildMenu>();
        break;
    case Panel::BuildMenu2:
        hideIfLoaded<frmBuildMenu2>();
        break;
    case Panel::Create:
        hideIfLoaded<frmCreate>();
        break;
    case Panel::GebaeudeInfo:
        hideIfLoaded<frmGebaeudeInfo>();
        break;
    case Panel::QuickInfo:
        hideIfLoaded<frmQuickInfo>();
        break;
    }
}

void BuildingPanels::ShowQuickInfo(int left, int top) {
    frmQuickInfo& label = forms::Instance<frmQuickInfo>();
    // Placed before it is shown, so it does not appear at its former position first.
    label.Place(left, top);
    label.Show();
}

void BuildingPanels::SetQuickInfo(int64_t units, uint32_t ownerColor) {
    frmQuickInfo& label = forms::Instance<frmQuickInfo>();
    label.lblUnits->SetCaption(std::to_string(units));
    // The colour is packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128 and blue 0. Higher bits
    // are ignored.
    label.BesitzerK->SetBackColor(
        QColor((ownerColor >> 16) & 0xFF, (ownerColor >> 8) & 0xFF, ownerColor & 0xFF));
}

void RegisterBuildingPanels() {
    // Static, so the registered pointer stays valid after this call; a second call registers the
    // same object.
    static BuildingPanels panels;
    SetPanelServices(&panels);
}

} // namespace torvane
