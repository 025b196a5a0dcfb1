#pragma once

// A vertical scroll bar with Min, Max and Value; changed() follows every change of
// the value, by the user or by the program.

#include <QScrollBar>

namespace torvane::forms {

class VScrollBar : public QScrollBar {
    Q_OBJECT
public:
    VScrollBar(QWidget* parent, int x, int y, int width, int height);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Value() const { return value(); }
    void SetMin(int min) { setMinimum(min); }
    void SetMax(int max) { setMaximum(max); }
    void SetValue(int value) { setValue(value); }

signals:
    void changed();
};

} // namespace torvane::forms
