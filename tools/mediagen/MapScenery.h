#pragma once

// A map's scenery meshes, built from the board's real crossroads and links:
// the ground with its water basins, the roads and their asphalt, the bridges
// over the water and Glass City's decoration. Each file is written in model
// coordinates for the transform the view draws it with; the road files hold
// one half of the board, which the view draws twice, turned 180 degrees apart.

#include "TextureArt.h"
#include "XMesh.h"

#include <string>
#include <vector>

namespace torvane::mediagen {

struct MapStyle {
    std::string name;   // the map's folder
    std::string prefix; // makes its texture names unique in the whole set
    MapPalette palette;
    bool glass = false;
    bool mountains = false;
};

const std::vector<MapStyle>& mapStyles();

// Road half widths: the middle row and column are the wide avenues.
constexpr float RoadHalf = 7.0f, AvenueHalf = 12.0f;
float roadHalfWidth(float lineCoordinate);
constexpr float LaneMargin = 2.0f; // pavement each side of the asphalt

struct Rect {
    float x0, z0, x1, z1;
};
// The ground's outline and the two basins cut out of it (world units).
constexpr Rect GroundArea{-400, -294, 400, 300};
const std::vector<Rect>& waterBasins();

// The land roads without overlaps: a square at every crossroads and a strip along
// every link between two squares; inset narrows them (the asphalt inside the pavement).
struct RoadArea {
    Rect rect;
    enum Kind { Crossing, AlongX, AlongZ } kind;
    bool avenue;
};
std::vector<RoadArea> landRoadAreas(float inset);

XMesh groundMesh(const MapStyle& style);
XMesh roadsMesh(const MapStyle& style);
XMesh asphaltMesh(const MapStyle& style);
XMesh bridgesMesh(const MapStyle& style);
XMesh decorationMesh(const MapStyle& style, bool second);

} // namespace torvane::mediagen
