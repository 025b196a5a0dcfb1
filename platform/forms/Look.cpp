#include "Look.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>
#include <cmath>

namespace torvane::forms {

namespace {
QString& family() {
    static QString name = "DejaVu Sans";
    return name;
}
} // namespace

void LoadFonts() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // Only the regular face: Wine's bold file has regular-weight strokes on bold
    // advances, so small captions came out thin with gaps ("N/ A"). Bold is drawn
    // emboldened from the regular outlines instead.
    int regular = QFontDatabase::addApplicationFont("/usr/share/wine/fonts/tahoma.ttf");
    if (regular >= 0) {
        auto families = QFontDatabase::applicationFontFamilies(regular);
        if (!families.isEmpty())
            family() = families.first();
    }
}

QFont Tahoma(double points, bool bold) {
    LoadFonts();
    QFont font(family());
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    return font;
}

namespace {

// What the palette cannot reach: the common styles draw a scroll bar's groove and a
// progress bar's trough in button colours. The arrows stay the style's own.
const char* const DarkParts = R"(
QScrollBar:vertical { background: black; border: 1px solid rgb(70, 70, 150); margin: 18px 0; }
QScrollBar::handle:vertical { background: rgb(44, 44, 130); border: 1px solid rgb(128, 128, 255);
    min-height: 12px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 18px;
    subcontrol-origin: margin; }
QScrollBar::add-line:vertical { subcontrol-position: bottom; }
QScrollBar::sub-line:vertical { subcontrol-position: top; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
QScrollBar:horizontal { background: black; border: 1px solid rgb(70, 70, 150); margin: 0 18px; }
QScrollBar::handle:horizontal { background: rgb(44, 44, 130); border: 1px solid rgb(128, 128, 255);
    min-width: 12px; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 18px;
    subcontrol-origin: margin; }
QScrollBar::add-line:horizontal { subcontrol-position: right; }
QScrollBar::sub-line:horizontal { subcontrol-position: left; }
QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }
QProgressBar { background: black; border: 1px solid rgb(70, 70, 150); color: transparent; }
QProgressBar::chunk { background: rgb(44, 44, 130); }
)";

} // namespace

void UseDarkLook(QWidget& control) {
    // The style sheet first: setting one gives back the palette the control had
    // when a style sheet (its own or its parent's) last took it over, which for
    // a list's scroll bar is the list's, with the platform's light bevels.
    if (control.inherits("QScrollBar") || control.inherits("QProgressBar"))
        control.setStyleSheet(DarkParts);
    const QColor text = Rgb(128, 128, 255);
    const QColor frame = Rgb(70, 70, 150);
    QPalette palette = control.palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
        palette.setColor(role, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    // Buttons as the skins' unselected buttons, their bevels in the frame colour.
    palette.setColor(QPalette::Button, Rgb(14, 14, 48));
    for (auto role : {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Shadow})
        palette.setColor(role, frame);
    palette.setColor(QPalette::Mid, Rgb(44, 44, 130));
    palette.setColor(QPalette::Highlight, frame);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    control.setPalette(palette);
}

} // namespace torvane::forms
