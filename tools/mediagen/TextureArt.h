#pragma once

// Every texture of the media set, drawn pixel by pixel from fixed seeds.

#include "Image.h"

#include <cstdint>
#include <string>

namespace torvane::mediagen {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// The colours of one map: its ground, paving, roads, water and trees.
struct MapPalette {
    Rgb grass, grassDark, paving, asphalt, marking, water, waterLight, quay, leaves, trunk, rock,
        rockLight;
};

uint32_t argb(Rgb c);
// Deterministic value noise in [0, 1), tiling with the given period in pixels.
float tiledNoise(int x, int y, int period, uint32_t seed);

// Building textures, neutral where the material colour tints them.
d3dx::Image brickWallTexture();
d3dx::Image plasterWallTexture();
d3dx::Image woodWallTexture();
d3dx::Image roofTileTexture();
d3dx::Image officeWindowTexture();
d3dx::Image marbleTexture();
d3dx::Image concreteTexture();
d3dx::Image corrugatedMetalTexture();
d3dx::Image plankTexture();
d3dx::Image solarCellTexture();
d3dx::Image containerTexture();
d3dx::Image fieldTexture(); // few colours: written as an 8-bit PCX
d3dx::Image helipadTexture();
d3dx::Image pavingTexture();

// The crossroads plate in a player's colour (0 grey, 1 red, 2 green, 3 blue, 4 yellow).
d3dx::Image crossroadsTexture(int player);
d3dx::Image boardCardTexture();

// Map textures.
d3dx::Image groundTexture(const MapPalette& p, bool glass);
d3dx::Image sidewalkTexture(const MapPalette& p);
d3dx::Image asphaltTexture(const MapPalette& p);
d3dx::Image quayTexture(const MapPalette& p);
d3dx::Image waterTexture(const MapPalette& p);
d3dx::Image landscapeTexture(const MapPalette& p, bool snow);
// A tree on pure black, the game's colour key; no pure black inside the tree.
d3dx::Image treeTexture(const MapPalette& p, int shape);

// 8-bit, one plane, run-length coded, 256-colour palette at the end.
// Empty when the picture holds more than 256 colours.
d3dx::Bytes encodePcx(const d3dx::Image& image);

} // namespace torvane::mediagen
