#pragma once

// The highscore list: one line per won game in menu.trv, lowest score first.

#include "Controls.h"
#include "Form.h"
#include "HoverButtons.h"

namespace torvane {

class frmHighscores : public forms::Form {
    Q_OBJECT
public:
    frmHighscores();

    forms::Label* Fenstertitel;
    forms::ListBox* HSlist;
    // ImageBtn(0) and TextBtn(0): cancel.
    forms::HoverButtons* Buttons;
    forms::Image& ImageBtn(int Index) { return Buttons->Picture(Index); }
    forms::Label& TextBtn(int Index) { return Buttons->Caption(Index); }

    void Btn_Click(int Index);

protected:
    void Form_Load() override;
    void Form_MouseMove() override;
};

} // namespace torvane
