#pragma once

// The main menu: seven entries leading to the game setup, the server list, the
// options, the highscores, the manual, the credits and out of the program.

#include "Controls.h"
#include "Form.h"
#include "HoverButtons.h"

namespace torvane {

class frmMainMenu : public forms::Form {
    Q_OBJECT
public:
    frmMainMenu();

    static constexpr int EntryCount = 7;
    // ImageBtn(i) and TextBtn(i) of entries 0-6.
    forms::HoverButtons* Buttons;
    forms::Image& ImageBtn(int Index) { return Buttons->Picture(Index); }
    forms::Label& TextBtn(int Index) { return Buttons->Caption(Index); }
    forms::Label* lblMusikTyp;
    forms::Label* lblMusikTitel;
    forms::Label* lblVersion;

    void Btn_Click(int Index);
    void Btn_MouseMove(int Index);

protected:
    void Form_Load() override;
    void Form_MouseMove() override;
};

} // namespace torvane

namespace torvane {

// The way back from every screen the main menu opens: the main menu shows again,
// the menu music resumes and the screen unloads.
void ReturnToMainMenu(forms::Form& screen);

} // namespace torvane
