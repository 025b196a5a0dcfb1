/*
 * Shows the highscore file as a list. The constructor builds the list box and its colours;
 * Form_Load sets the texts, reads the records and turns each into one line, in the order
 * ReadHighscoreFile returns them.
 */
#include "frmHighscores.h"

#include "Highscore.h"
#include "Look.h"
#include "Shared.h"
#include "Text.h"

#include <QScrollBar>

namespace torvane {

namespace {
const QColor ListText = forms::Rgb(128, 128, 255);
}

frmHighscores::frmHighscores() : MenuSubScreen({194, 195}) {
    HSlist = new forms::ListBox(this, 165, 223, 660, 210, true);
    HSlist->setFont(forms::Tahoma(9.75, true));
    forms::SetColors(*HSlist, ListText, Qt::black);
    HSlist->setFrameShape(QFrame::Box);
    HSlist->setStyleSheet("QListWidget { border: 1px solid rgb(128, 128, 255); }");
    // A long name or a long list brings up the list's scroll bars.
    for (QScrollBar* bar : {HSlist->horizontalScrollBar(), HSlist->verticalScrollBar()})
        forms::UseDarkLook(*bar);
    AddCancelButton({162, 461});
}

void frmHighscores::Form_Load() {
    const clsLanguage& text = Language();
    ShowTexts(UpperCase(text.L_MAINMENU_HIGHSCORES));
    // Nothing is sorted here, and without records the list is handed no lines.
    std::vector<std::string> lines;
    for (const HighscoreRecord& record : ReadHighscoreFile())
        lines.push_back(HighscoreListLine(record, text));
    HSlist->AddItems(lines);
}

} // namespace torvane
