#pragma once

// Drives controls as a user would, by sending them the same events Qt would.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace torvane::test {

inline void sendMouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button,
                      Qt::MouseButtons buttons, QPoint at) {
    QPointF local(at);
    QMouseEvent event(type, local, widget.mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// The mouse moves over the control (no button pressed), at its centre unless given.
inline void hover(QWidget& widget, QPoint at = {-1, -1}) {
    if (at.x() < 0)
        at = widget.rect().center();
    sendMouse(widget, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, at);
}

// A left click: press and release at the control's centre.
inline void click(QWidget& widget) {
    QPoint at = widget.rect().center();
    sendMouse(widget, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
    sendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
}

inline void pressKey(QWidget& widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

} // namespace torvane::test
