#pragma once

// Where each lot's marker stands on the in-game window's minimap.

#include <QRect>

namespace torvane {

// The marker of lot 1..92 in the in-game window's pixels; an empty rectangle for others.
QRect MinimapMarker(int lot);

} // namespace torvane
