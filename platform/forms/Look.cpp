#include "Look.h"

#include <QFontDatabase>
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

} // namespace torvane::forms
