#pragma once

// The pictures drawn from the board's geometry: the minimap of each map and
// the height map of the mountain landscapes.

#include "Image.h"
#include "MapScenery.h"

namespace torvane::mediagen {

constexpr int MapPictureSide = 168;

// Where the minimap shows a world point: the in-game window's lot markers sit there.
inline float mapPictureX(float worldX) { return 84.5f + 0.2f * worldX; }
inline float mapPictureY(float worldZ) { return 82.5f - 0.2f * worldZ; }

// The colours the minimap uses, so others can find lots and roads in it.
struct MapPictureColours {
    Rgb lot, road, avenue, water, ground, outside, building;
};
MapPictureColours mapPictureColours(const MapStyle& style);

d3dx::Image drawMapPicture(const MapStyle& style);
// Height in blue (grey picture): low on every edge, peaks inside.
d3dx::Image drawHeightMap();

} // namespace torvane::mediagen
