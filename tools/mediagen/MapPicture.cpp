/*
 * Paints two pictures pixel by pixel: a minimap per map style and a height map. The minimap turns
 * each pixel centre back into a world position and tests it against the same basins, road areas
 * and lot positions that the scenery is built from, so both agree. The height map combines three
 * layers of noise with a falloff towards the edges.
 */
#include "MapPicture.h"

#include "BoardGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace torvane::mediagen {

namespace {

constexpr float RimHeight = 5.0f;
constexpr float PeakHeight = 230.0f;

bool inside(const Rect& r, float x, float z) {
    return x >= r.x0 && x <= r.x1 && z >= r.z0 && z <= r.z1;
}

// A lot's field less the roads around it.
Rect lotArea(uint8_t lot) {
    // Lots 1, 10, 59 and 68 are double width: 43 units to each side in x instead of 18.
    const EngineVector p = GetBauplatzPosition(lot);
    const bool merged = lot == 1 || lot == 10 || lot == 59 || lot == 68;
    const float halfX = (merged ? 50.0f : 25.0f) - 7, halfZ = 25.0f - 7;
    return {p.x - halfX, p.z - halfZ, p.x + halfX, p.z + halfZ};
}

// Sets avenue only when it returns true. The road list is built once, on the first call, at full
// width.
bool onRoad(float x, float z, bool& avenue) {
    static const std::vector<RoadArea> roads = landRoadAreas(0);
    for (const RoadArea& road : roads)
        if (inside(road.rect, x, z)) {
            avenue = road.avenue;
            return true;
        }
    return false;
}

bool atHeadquarters(float x, float z) {
    // Taking absolute values folds the four corners (±300, ±280) into one test.
    return std::fabs(std::fabs(x) - 300) <= 11 && std::fabs(std::fabs(z) - 280) <= 11;
}

} // namespace

MapPictureColours mapPictureColours(const MapStyle& style) {
    const MapPalette& p = style.palette;
    // Glass is tested before mountains, so it wins if a style sets both.
    const Rgb outside = style.glass ? Rgb{20, 30, 60} : style.mountains ? p.rock : p.water;
    return {{200, 190, 120}, {95, 95, 100}, {150, 150, 160}, p.water,
            p.grass,         outside,       {230, 120, 60}};
}

d3dx::Image drawMapPicture(const MapStyle& style) {
    const MapPictureColours c = mapPictureColours(style);
    d3dx::Image image(MapPictureSide, MapPictureSide);
    for (int py = 0; py < MapPictureSide; ++py)
        for (int px = 0; px < MapPictureSide; ++px) {
            // One pixel covers 5 world units: px 84 gives x = 0 and px 0 gives x = -420, beyond
            // the ground's edge at -400.
            const float x = (float(px) + 0.5f - 84.5f) / 0.2f;
            const float z = (82.5f - (float(py) + 0.5f)) / 0.2f;
            Rgb colour = c.outside;
            bool avenue = false;
            // The order decides overlaps: water first, then headquarters, roads and lots, so a lot
            // rectangle reaching into a road stays hidden under it.
            if (std::any_of(waterBasins().begin(), waterBasins().end(),
                            [&](const Rect& b) { return inside(b, x, z); }))
                colour = c.water;
            else if (atHeadquarters(x, z))
                colour = c.building;
            else if (onRoad(x, z, avenue))
                colour = avenue ? c.avenue : c.road;
            else if (inside(GroundArea, x, z)) {
                colour = c.ground;
                for (int lot = 1; lot <= 76; ++lot)
                    if (inside(lotArea(uint8_t(lot)), x, z))
                        colour = c.lot;
            }
            image.at(uint32_t(px), uint32_t(py)) = argb(colour);
        }
    return image;
}

d3dx::Image drawHeightMap() {
    constexpr int side = 256;
    d3dx::Image image(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float u = (float(x) + 0.5f) / side, v = (float(y) + 0.5f) / side;
            // Zero on the rim, rising steeply a little way in.
            const float edge = std::min({u, 1 - u, v, 1 - v});
            // Stays 0 up to 0.03 from the edge, about 8 pixels, and reaches 1 at 0.25, which is 64
            // pixels in.
            const float rise = std::clamp((edge - 0.03f) / 0.22f, 0.0f, 1.0f);
            const float ridges = 0.55f * tiledNoise(x, y, side, 201) +
                                 0.3f * tiledNoise(x * 2, y * 2, side, 202) +
                                 0.15f * tiledNoise(x * 4, y * 4, side, 203);
            const float shape = rise * rise * (3 - 2 * rise);
            // With shape 1, ridges of 0.5 give 5 + 225 * 0.25 * 1.6 = 95. Ridges above about 0.79
            // exceed PeakHeight, hence the clamp to 255 before the cast to a byte.
            const float height =
                RimHeight + (PeakHeight - RimHeight) * shape * ridges * ridges * 1.6f;
            const uint8_t h = uint8_t(std::clamp(height, RimHeight, 255.0f));
            image.at(uint32_t(x), uint32_t(y)) = argb({h, h, h});
        }
    return image;
}

} // namespace torvane::mediagen
