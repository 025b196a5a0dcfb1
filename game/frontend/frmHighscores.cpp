#include "frmHighscores.h"

#include "Highscore.h"
#include "Look.h"
#include "Shared.h"
#include "Skins.h"
#include "Text.h"
#include "frmMainMenu.h"

namespace torvane {

namespace {
const QColor ListText = forms::Rgb(128, 128, 255);
}

frmHighscores::frmHighscores() {
    resize(ScreenWidth, ScreenHeight);
    SetSkin(SkinFile("screen.png"));
    Fenstertitel = new forms::Label(this, 194, 195);
    Fenstertitel->SetFont(forms::Tahoma(9.75, true));
    Fenstertitel->SetForeColor(Qt::white);

    HSlist = new forms::ListBox(this, 165, 223, 660, 210, true);
    HSlist->setFont(forms::Tahoma(9.75, true));
    forms::SetColors(*HSlist, ListText, Qt::black);
    HSlist->setFrameShape(QFrame::Box);
    HSlist->setStyleSheet("QListWidget { border: 1px solid rgb(128, 128, 255); }");

    Buttons = new forms::HoverButtons(this, SkinFile(SelectedButton), SkinFile(UnselectedButton));
    Buttons->Add({162, 461}, {198, 466}, forms::Tahoma(8.25, true));
    connect(Buttons, &forms::HoverButtons::clicked, this, &frmHighscores::Btn_Click);
    connect(Buttons, &forms::HoverButtons::hovered, Buttons, &forms::HoverButtons::Highlight);
}

void frmHighscores::Form_Load() {
    const clsLanguage& text = Language();
    Fenstertitel->SetCaption(UpperCase(text.L_MAINMENU_HIGHSCORES));
    Buttons->Caption(0).SetCaption(text.L_MPLAYER_CANCEL);
    Place(ScreenOffset, ScreenOffset);
    for (const HighscoreRecord& record : ReadHighscoreFile())
        HSlist->AddItem(HighscoreListLine(record, text));
}

void frmHighscores::Btn_Click(int) {
    ReturnToMainMenu(*this);
}

void frmHighscores::Form_MouseMove() {
    Buttons->Highlight(-1);
}

} // namespace torvane
