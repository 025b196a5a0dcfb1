#pragma once

// The water build menu: the four kinds that stand on lots 77-92. It unloads after
// a choice, so its next opening loads it, and its captions, afresh.

#include "BuildMenuWindow.h"

namespace torvane {

class frmBuildMenu2 : public BuildMenuWindow {
    Q_OBJECT
public:
    frmBuildMenu2();

protected:
    void Form_Load() override;
    void AfterChoice() override { Unload(); }
};

} // namespace torvane
