#pragma once

// The pictures drawn from the board's geometry: the minimap of each map and
// the height map of the mountain landscapes.

#include "Image.h"
#include "MapScenery.h"

namespace torvane::mediagen {

// 168 x 168 pixels; world (x, z) shows at pixel (84.5 + 0.2 x, 82.5 - 0.2 z), where the
// in-game window's lot markers sit over it.
constexpr int MapPictureSide = 168;

// The colours the minimap uses, so others can find lots and roads in it.
struct MapPictureColours {
    Rgb lot, road, avenue, water, ground, outside, building;
};
MapPictureColours mapPictureColours(const MapStyle& style);

d3dx::Image drawMapPicture(const MapStyle& style);
// Height in blue (grey picture): low on every edge, peaks inside.
d3dx::Image drawHeightMap();

} // namespace torvane::mediagen
