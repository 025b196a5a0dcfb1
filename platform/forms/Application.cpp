/*
 * Passes events on to QApplication and turns an exception from a handler into a logged warning.
 */
#include "Application.h"

#include <QDebug>
#include <exception>

namespace torvane::forms {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        qWarning() << "an event handler failed:" << error.what();
    } catch (...) {
        qWarning() << "an event handler failed";
    }
    // After an exception the event counts as not handled.
    return false;
}

} // namespace torvane::forms
