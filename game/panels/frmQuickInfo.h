#pragma once

// The hover label beside the mouse over the 3D view: a crossroads' units or a
// lot's level, and its owner's colour. The view fills, places and shows it;
// every panel hides it when the mouse comes onto the panel.

#include "Controls.h"
#include "Form.h"

namespace torvane {

class frmQuickInfo : public forms::Form {
    Q_OBJECT
public:
    frmQuickInfo();

    forms::Label* lblUnits;
    forms::PictureBox* BesitzerK;

protected:
    void Form_Load() override;
    void Form_MouseMove() override { Hide(); }
};

} // namespace torvane
