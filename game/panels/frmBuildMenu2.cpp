/*
 * Fills the water build menu with four kinds, their pictures and fixed tool tips, leaving the rest
 * to BuildMenuWindow.
 */
#include "frmBuildMenu2.h"

#include "PanelCommon.h"

namespace torvane {

frmBuildMenu2::frmBuildMenu2()
    : BuildMenuWindow(632, {&clsLanguage::L_BUILD_OELPLATTFORM, &clsLanguage::L_BUILD_HOTEL,
                            &clsLanguage::L_BUILD_DOCKS, &clsLanguage::L_BUILD_HELIPAD}) {
    // The design's tool tips are German in every language.
    static const char* const tips[] = {"Ölplattform (Stufe 1)", "Hotel (Stufe 1)",
                                       "Docks (Stufe 1)", "Helipad (Stufe 1)"};
    for (int k = 1; k <= 4; ++k) {
        // The water kinds' codes follow the eight land codes: k = 1 shows code 9, k = 4 code 12.
        imgBuilding[k]->SetPicture(panels::KindPicture(8 + k));
        imgBuilding[k]->setToolTip(QString::fromUtf8(tips[k - 1]));
    }
}

void frmBuildMenu2::Form_Load() {
    SetSkin(panels::ArtFile("buildmenu2.png"));
    BuildMenuWindow::Form_Load();
}

} // namespace torvane
