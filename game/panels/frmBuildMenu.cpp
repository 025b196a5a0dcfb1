#include "frmBuildMenu.h"

#include "PanelCommon.h"

namespace torvane {

frmBuildMenu::frmBuildMenu()
    : BuildMenuWindow(631, {&clsLanguage::L_BUILD_WOHNHAUS, &clsLanguage::L_BUILD_BANK,
                            &clsLanguage::L_BUILD_BOERSE, &clsLanguage::L_BUILD_SOLARZELLE,
                            &clsLanguage::L_BUILD_SAEGEWERK, &clsLanguage::L_BUILD_IMPORTFIRMA,
                            &clsLanguage::L_BUILD_BAUERNHOF, &clsLanguage::L_BUILD_AUTOHAUS}) {
    // The menu lists the land kinds in the order of their codes.
    for (int k = 1; k <= 8; ++k)
        imgBuilding[k]->SetPicture(panels::KindPicture(k));
}

void frmBuildMenu::Form_Load() {
    SetSkin(panels::ArtFile("buildmenu.png"));
    BuildMenuWindow::Form_Load();
}

} // namespace torvane
