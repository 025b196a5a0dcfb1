#pragma once

// The shapes of the in-game window and the panels: fixed rectangles are cut out
// of each, so the windows beneath show, and take the mouse, through the holes.

#include <QRegion>
#include <QWidget>

namespace torvane {

// The window's whole rectangle minus the in-game window's holes (turn panel, 3D view).
QRegion MainWindowRegion(const QWidget& window);
// The window's whole rectangle minus everything right of the left column and below the top strip.
QRegion PanelWindowRegion(const QWidget& window);

// Cut frmMAIN, and a turn panel or waiting panel, to their shapes.
void SetMainWindowRegion(QWidget& window);
void SetPanelWindowRegion(QWidget& window);

} // namespace torvane
