#pragma once

// The fonts and colours the windows share.

#include <QColor>
#include <QFont>

class QWidget;

namespace torvane::forms {

// Registers Tahoma from Debian's fonts-wine (bold is emboldened from the regular
// face); without it the windows use DejaVu Sans.
// Idempotent; call once a QApplication exists.
void LoadFonts();

// Tahoma at a size in points as the designs give them (8.25, 9.75, ...), taken at
// 96 dots per inch so a label is as large on every screen.
QFont Tahoma(double points, bool bold = false);

inline QColor Rgb(int red, int green, int blue) {
    return QColor(red, green, blue);
}

// Gives a control the platform would draw light (combo box, scroll bar, progress
// bar) the skins' dark look: black ground, light-blue text, arrows and frame, and
// the dark blue of the skins' buttons for its handle, button or bar.
void UseDarkLook(QWidget& control);

// Captions of buttons and menu entries: light blue normally, white under the mouse.
inline const QColor CaptionNormal{192, 192, 255};
inline const QColor CaptionHighlighted{255, 255, 255};

} // namespace torvane::forms
