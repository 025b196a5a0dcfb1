#pragma once

// What a control looks like as it draws.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <algorithm>

namespace torvane::test {

// Pixels of a control as it draws that are light grey or white: the platform's
// light look, which the windows' dark skins must not show.
inline int LightPixels(QWidget& control) {
    const QImage image = control.grab().toImage();
    int light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            light += std::min({c.red(), c.green(), c.blue()}) > 160;
        }
    return light;
}

} // namespace torvane::test
