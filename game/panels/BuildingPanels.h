#pragma once

// The building panels as the turn panels, the in-game window and the 3D view
// reach them: through PanelServices, registered once at start-up.

#include "PanelServices.h"

namespace torvane {

class BuildingPanels : public PanelServices {
public:
    void ShowBuildMenu(int Spielernummer, int Gebaeudenummer) override;
    void InitializeMenu(int Gebaeudenummer, int Spielernummer) override;
    void CreatePanel(Panel panel) override;
    void HidePanel(Panel panel) override;
    void ShowQuickInfo(int left, int top) override;
    void SetQuickInfo(int64_t units, uint32_t ownerColor) override;
};

// Registers the building panels for the program's run.
void RegisterBuildingPanels();

} // namespace torvane
