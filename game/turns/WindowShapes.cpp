/*
 * Builds each window's shape by subtracting fixed pixel rectangles from its full size at the time
 * of the call. A window resized later keeps the old shape until it is set again.
 */
#include "WindowShapes.h"

#include "Geometry.h"

#include <initializer_list>

namespace torvane {

namespace {

struct Hole {
    int left, top, right, bottom; // right and bottom edges outside
};

QRegion cutOut(const QWidget& window, std::initializer_list<Hole> holes) {
    QRegion shape = forms::RectRegion(0, 0, window.width(), window.height());
    for (const Hole& hole : holes)
        shape -= forms::RectRegion(hole.left, hole.top, hole.right, hole.bottom);
    return shape;
}

} // namespace

QRegion MainWindowRegion(const QWidget& window) {
    // The first two holes meet at x = 192 without a gap; the third and fourth overlap from y = 424
    // to 444, which is harmless when subtracting.
    return cutOut(window, {{3, 25, 192, 354},
                           {192, 25, 997, 60},
                           {195, 63, 997, 444},
                           {195, 424, 945, 464},
                           {195, 464, 826, 648}});
}

QRegion PanelWindowRegion(const QWidget& window) {
    // Pixels 0 to 188 across stay as the left column, and rows 0 to 34 as the top strip.
    return cutOut(window, {{189, 35, 994, 329}});
}

void SetMainWindowRegion(QWidget& window) {
    forms::SetWindowRegion(window, MainWindowRegion(window));
}

void SetPanelWindowRegion(QWidget& window) {
    forms::SetWindowRegion(window, PanelWindowRegion(window));
}

} // namespace torvane
