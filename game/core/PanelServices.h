#pragma once

// What the turn panels, the in-game window and the 3D view ask of the building
// panels. game/panels implements it and registers it; while nothing is
// registered every call does nothing.

#include <cstdint>

namespace torvane {

// The building panels by name, for showing and hiding.
enum class Panel { BuildMenu, BuildMenu2, Create, GebaeudeInfo, QuickInfo };

class PanelServices {
public:
    virtual ~PanelServices() = default;
    // frmBuildMenu.ShowBuildMenu (lots below 77) or frmBuildMenu2.ShowBuildMenu.
    virtual void ShowBuildMenu(int Spielernummer, int Gebaeudenummer) = 0;
    // frmGebaeudeInfo.InitializeMenu: a lot 1..92 or 255 for the headquarters.
    virtual void InitializeMenu(int Gebaeudenummer, int Spielernummer) = 0;
    // Creates the panel ahead of use (the in-game window's load does this).
    virtual void CreatePanel(Panel panel) = 0;
    virtual void HidePanel(Panel panel) = 0;
    // The hover label: top left in the main window's pixels, then shown.
    virtual void ShowQuickInfo(int left, int top) = 0;
    // The hover label's texts: the number and the owner's colour (0xRRGGBB).
    virtual void SetQuickInfo(int64_t units, uint32_t ownerColor) = 0;
};

PanelServices* SetPanelServices(PanelServices* panels);
PanelServices* GetPanelServices();

// Hides frmBuildMenu, frmBuildMenu2, frmCreate and frmGebaeudeInfo, as every end
// of turn does.
void HideBuildingPanels();

} // namespace torvane
