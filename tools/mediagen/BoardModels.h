#pragma once

// The board's own models: the crossroads plate, the selection marker and the
// players' boards in front of their headquarters. Each is written in model
// coordinates for the scale the view draws it at.

#include "XMesh.h"

namespace torvane::mediagen {

XMesh crossroadsPlate();         // kreuz.x, one group for the colour texture
XMesh selectionMarker();         // marker.x, one group for the view's material
XMesh playerBoard(bool facingX); // firmava1.x (front towards +x) and firmava2.x (+z)

} // namespace torvane::mediagen
