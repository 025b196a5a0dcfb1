#include "frmCredits.h"

#include "Look.h"
#include "Shared.h"
#include "Skins.h"
#include "Text.h"
#include "frmMainMenu.h"

#include <vector>

namespace torvane {

namespace {

struct Section {
    std::string clsLanguage::*heading;
    std::vector<const char*> names;
};

const std::array<Section, 8> sections = {{
    {&clsLanguage::L_CREDITS_CONCEPT, {"The Torvane developers"}},
    {&clsLanguage::L_CREDITS_PROGRAMMING, {"The Torvane developers"}},
    {&clsLanguage::L_CREDITS_INTERFACE, {"The Torvane developers"}},
    {&clsLanguage::L_CREDITS_3DMODELLING, {"The Torvane media generator"}},
    {&clsLanguage::L_CREDITS_INGAMEMUSIC, {"The Torvane developers"}},
    {&clsLanguage::L_CREDITS_LEVELDESIGN, {"The Torvane developers"}},
    {&clsLanguage::L_CREDITS_TEXTURING, {"The Torvane media generator"}},
    {&clsLanguage::L_CREDITS_TRANSLATIONS,
     {"English: The Torvane developers", "Deutsch: The Torvane developers"}},
}};

// Two columns of four sections.
QPoint headingPosition(int section) {
    return {214 + (section / 4) * 300, 240 + (section % 4) * 60};
}

} // namespace

frmCredits::frmCredits() {
    resize(ScreenWidth, ScreenHeight);
    SetSkin(SkinFile("screen.png"));
    Fenstertitel = new forms::Label(this, 194, 195);
    Fenstertitel->SetFont(forms::Tahoma(9.75, true));
    Fenstertitel->SetForeColor(Qt::white);
    for (int i = 0; i < 8; ++i) {
        QPoint at = headingPosition(i);
        Headings[i] = new forms::Label(this, at.x(), at.y());
        Headings[i]->SetFont(forms::Tahoma(8.25, true));
        Headings[i]->SetForeColor(forms::CaptionNormal);
        int line = 0;
        for (const char* name : sections[i].names) {
            auto* label = new forms::Label(this, at.x() + 8, at.y() + 16 + 14 * line++);
            label->SetFont(forms::Tahoma(8.25));
            label->SetForeColor(Qt::white);
            label->SetCaption(name);
        }
    }
    Buttons = new forms::HoverButtons(this, SkinFile(SelectedButton), SkinFile(UnselectedButton));
    Buttons->Add({162, 530}, {198, 535}, forms::Tahoma(8.25, true));
    connect(Buttons, &forms::HoverButtons::clicked, this, &frmCredits::Btn_Click);
    connect(Buttons, &forms::HoverButtons::hovered, Buttons, &forms::HoverButtons::Highlight);
}

void frmCredits::Form_Load() {
    Place(ScreenOffset, ScreenOffset);
    const clsLanguage& text = Language();
    Fenstertitel->SetCaption(text.L_CREDITS_CAPTION);
    for (int i = 0; i < 8; ++i)
        Headings[i]->SetCaption(UpperCase(text.*sections[i].heading));
    Buttons->Caption(0).SetCaption(text.L_MPLAYER_CANCEL);
}

void frmCredits::Btn_Click(int) {
    ReturnToMainMenu(*this);
}

void frmCredits::Form_MouseMove() {
    Buttons->Highlight(-1);
}

} // namespace torvane
