#pragma once

// The credits: who made the game, section by section.

#include "MenuSubScreen.h"

#include <array>

namespace torvane {

class frmCredits : public MenuSubScreen {
    Q_OBJECT
public:
    frmCredits();

    // Concept, programming, interface, 3D modelling, music, level design, texturing, translations.
    std::array<forms::Label*, 8> Headings;

protected:
    void Form_Load() override;
};

} // namespace torvane
