#pragma once

// The highscore list: one line per won game in menu.trv, lowest score first.

#include "MenuSubScreen.h"

namespace torvane {

class frmHighscores : public MenuSubScreen {
    Q_OBJECT
public:
    frmHighscores();

    forms::ListBox* HSlist;

protected:
    void Form_Load() override;
};

} // namespace torvane
