/*
 * Lays out the credits from a fixed table of eight sections. The constructor creates the labels
 * and writes the names, which do not depend on the language; Form_Load adds the title and headings
 * in the current one. Headings[i] belongs to sections[i], so both must keep the same order and
 * size.
 */
#include "frmCredits.h"

#include "Look.h"
#include "Shared.h"
#include "Text.h"

#include <vector>

namespace torvane {

namespace {

struct Section {
    // A pointer to member, so the heading is read from the language object when the screen loads,
    // not when the table is built.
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
    // Section 5 is in the second column, second row: 214 + 300 = 514 and 240 + 60 = 300.
    return {214 + (section / 4) * 300, 240 + (section % 4) * 60};
}

} // namespace

frmCredits::frmCredits() : MenuSubScreen({194, 195}) {
    for (int i = 0; i < 8; ++i) {
        QPoint at = headingPosition(i);
        Headings[i] = new forms::Label(this, at.x(), at.y());
        Headings[i]->SetFont(forms::Tahoma(8.25, true));
        Headings[i]->SetForeColor(forms::CaptionNormal);
        int line = 0;
        for (const char* name : sections[i].names) {
            // Names start 16 pixels below their heading and step by 14. A fourth would start at 58
            // and run into the next heading at 60.
            auto* label = new forms::Label(this, at.x() + 8, at.y() + 16 + 14 * line++);
            label->SetFont(forms::Tahoma(8.25));
            label->SetForeColor(Qt::white);
            label->SetCaption(name);
        }
    }
    AddCancelButton({162, 530});
}

void frmCredits::Form_Load() {
    const clsLanguage& text = Language();
    ShowTexts(text.L_CREDITS_CAPTION);
    for (int i = 0; i < 8; ++i)
        Headings[i]->SetCaption(UpperCase(text.*sections[i].heading));
}

} // namespace torvane
