#pragma once

// The credits: who made the game, section by section.

#include "Controls.h"
#include "Form.h"
#include "HoverButtons.h"

#include <array>

namespace torvane {

class frmCredits : public forms::Form {
    Q_OBJECT
public:
    frmCredits();

    forms::Label* Fenstertitel;
    // Concept, programming, interface, 3D modelling, music, level design, texturing, translations.
    std::array<forms::Label*, 8> Headings;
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
