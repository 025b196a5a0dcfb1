/*
 * Makes the name font, loading its file only on the first call and keeping the family name for
 * later ones.
 */
#include "TurnsLook.h"

#include <QFontDatabase>
#include <cmath>

namespace torvane::turns {

QFont StarNext(double points) {
    static const QString family = [] {
        int id = QFontDatabase::addApplicationFont(
            "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf");
        // A failed load gives an id without families, hence the fallback name.
        QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString("DejaVu Sans") : families.first();
    }();
    QFont font(family);
    // At 96 pixels to the inch, 12 points give 16 pixels and 10 points give 13.
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    font.setBold(true);
    return font;
}

} // namespace torvane::turns
