#include "Look.h"
#include "mdlMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Torvane");
    torvane::forms::LoadFonts();
    if (!torvane::Main())
        return 0;
    return QApplication::exec();
}
