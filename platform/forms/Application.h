#pragma once

// The program's QApplication. Every click, timer and socket handler runs from
// its event dispatch, so one guard there keeps an exception that escapes a
// handler from ending the program: it is logged and the window stays usable.

#include <QApplication>

namespace torvane::forms {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace torvane::forms
