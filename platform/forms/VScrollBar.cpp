/*
 * Starts the bar with 1 as its only value; changed() is connected last, so this setup never emits
 * it.
 */
#include "VScrollBar.h"

namespace torvane::forms {

VScrollBar::VScrollBar(QWidget* parent, int x, int y, int width, int height)
    : QScrollBar(Qt::Vertical, parent) {
    setGeometry(x, y, width, height);
    setRange(1, 1);
    setValue(1);
    setPageStep(1);
    connect(this, &QScrollBar::valueChanged, this, &VScrollBar::changed);
}

} // namespace torvane::forms
