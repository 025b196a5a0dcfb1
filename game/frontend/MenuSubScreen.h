#pragma once

// A full-screen skinned screen reached from the main menu: a title, its own
// content, and one cancel button that leads back to the main menu.

#include "Controls.h"
#include "Form.h"
#include "HoverButtons.h"

#include <QPoint>
#include <string>

namespace torvane {

class MenuSubScreen : public forms::Form {
    Q_OBJECT
public:
    forms::Label* Fenstertitel;
    // ImageBtn(0) and TextBtn(0): cancel.
    forms::HoverButtons* Buttons = nullptr;
    forms::Image& ImageBtn(int Index) { return Buttons->Picture(Index); }
    forms::Label& TextBtn(int Index) { return Buttons->Caption(Index); }

    void Btn_Click(int Index);

protected:
    // Sizes and skins the screen and puts the title at title.
    explicit MenuSubScreen(QPoint title);
    // Adds the cancel button with its picture at picture; called after the
    // screen's own controls so they keep their order.
    void AddCancelButton(QPoint picture);
    // Places the screen and sets the title and the cancel caption.
    void ShowTexts(const std::string& title);

    void Form_MouseMove() override;
};

} // namespace torvane
