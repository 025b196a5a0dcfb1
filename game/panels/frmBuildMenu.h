#pragma once

// The land build menu: the eight kinds that stand on lots 1-76.

#include "BuildMenuWindow.h"

namespace torvane {

class frmBuildMenu : public BuildMenuWindow {
    Q_OBJECT
public:
    frmBuildMenu();

protected:
    void Form_Load() override;
    void AfterChoice() override { Hide(); }
};

} // namespace torvane
