#include "Application.h"
#include "Look.h"
#include "mdlMain.h"

int main(int argc, char** argv) {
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
