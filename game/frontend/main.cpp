#include "Application.h"
#include "GraphicalSession.h"
#include "Look.h"
#include "mdlMain.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (const auto missing = torvane::forms::MissingGraphicalSession(argc, argv)) {
        std::fprintf(stderr, "%s\n", missing->c_str());
        return 1;
    }
    torvane::forms::Application app(argc, argv);
    QApplication::setApplicationName("Torvane");
    // The program ends when the main window closes; the picker and message boxes of
    // the start-up come and go before it exists.
    QApplication::setQuitOnLastWindowClosed(false);
    torvane::forms::LoadFonts();
    if (!torvane::Main())
        return 0;
    return QApplication::exec();
}
