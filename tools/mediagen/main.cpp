// torvane_mediagen <program folder>
// Draws the window art into <program folder>/skins and writes the 3D media into
// <program folder>/objekte. The font comes from a file, so the pictures do not
// depend on the fonts of the build machine.

#include "MediaSet.h"
#include "WindowArt.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdio>

namespace {

constexpr const char* fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

QString loadFont() {
    const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(fontFile));
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    if (argc != 2) {
        std::fprintf(stderr, "usage: torvane_mediagen <program folder>\n");
        return 2;
    }
    const QString family = loadFont();
    if (family.isEmpty()) {
        std::fprintf(stderr, "torvane_mediagen: cannot load %s (package fonts-dejavu-core)\n",
                     fontFile);
        return 1;
    }
    const QDir skins(QDir(QString::fromLocal8Bit(argv[1])).filePath("skins"));
    if (!QDir().mkpath(skins.path())) {
        std::fprintf(stderr, "torvane_mediagen: cannot create %s\n", qPrintable(skins.path()));
        return 1;
    }
    for (const auto& picture : torvane::mediagen::drawWindowArt(family)) {
        const QString path = skins.filePath(picture.fileName);
        if (!picture.image.save(path, "PNG")) {
            std::fprintf(stderr, "torvane_mediagen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return torvane::mediagen::writeMediaSet(argv[1]) ? 0 : 1;
}
