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
    int regular = QFontDatabase::addApplicationFont("/usr/share/wine/fonts/tahoma.ttf");
    QFontDatabase::addApplicationFont("/usr/share/wine/fonts/tahomabd.ttf");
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
