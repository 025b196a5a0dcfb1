#pragma once

// Window positions come in twips from the designs and in pixels everywhere else.

#include <QRegion>
#include <QWidget>

namespace torvane::forms {

constexpr int TwipsPerPixel = 15;

// Rounded to the nearest pixel: 20 twips are 1 pixel.
constexpr int TwipsToPixels(int twips) {
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

// A rectangle from its left-top corner to its right-bottom corner, the right and
// bottom edge excluded, as window regions are given.
inline QRegion RectRegion(int left, int top, int right, int bottom) {
    return QRegion(left, top, right - left, bottom - top);
}

// Cuts a window to a shape; an empty region gives it back its whole rectangle.
inline void SetWindowRegion(QWidget& window, const QRegion& region) {
    if (region.isEmpty())
        window.clearMask();
    else
        window.setMask(region);
}

} // namespace torvane::forms
