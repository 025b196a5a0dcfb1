/*
 * Builds the frame the menu's sub screens share. A derived screen passes the title's position to
 * the constructor, adds its own controls, then calls AddCancelButton, and calls ShowTexts when it
 * loads. ShowTexts and mouse moves use Buttons, so the cancel button must exist before either
 * happens.
 */
#include "MenuSubScreen.h"

#include "Look.h"
#include "Shared.h"
#include "Skins.h"
#include "frmMainMenu.h"

namespace torvane {

MenuSubScreen::MenuSubScreen(QPoint title) {
    resize(ScreenWidth, ScreenHeight);
    SetSkin(SkinFile("screen.png"));
    Fenstertitel = new forms::Label(this, title.x(), title.y());
    Fenstertitel->SetFont(forms::Tahoma(9.75, true));
    Fenstertitel->SetForeColor(Qt::white);
}

void MenuSubScreen::AddCancelButton(QPoint picture) {
    Buttons = new forms::HoverButtons(this, SkinFile(SelectedButton), SkinFile(UnselectedButton));
    Buttons->Add(picture, picture + QPoint(36, 5), forms::Tahoma(8.25, true));
    connect(Buttons, &forms::HoverButtons::clicked, this, &MenuSubScreen::Btn_Click);
    connect(Buttons, &forms::HoverButtons::hovered, Buttons, &forms::HoverButtons::Highlight);
}

void MenuSubScreen::ShowTexts(const std::string& title) {
    Place(ScreenOffset, ScreenOffset);
    Fenstertitel->SetCaption(title);
    Buttons->Caption(0).SetCaption(Language().L_MPLAYER_CANCEL);
}

void MenuSubScreen::Btn_Click(int) {
    ReturnToMainMenu(*this);
}

void MenuSubScreen::Form_MouseMove() {
    // The mouse is over the bare screen here, so the index passed is one that no button has.
    Buttons->Highlight(-1);
}

} // namespace torvane
