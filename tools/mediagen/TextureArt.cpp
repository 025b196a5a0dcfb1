#include "TextureArt.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace torvane::mediagen {

namespace {

using d3dx::Image;

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float grain(int x, int y, uint32_t seed) {
    return float(hash(uint32_t(x), uint32_t(y), seed) & 0xffff) / 65536.0f;
}

uint8_t clampByte(float v) {
    return uint8_t(std::clamp(v, 0.0f, 255.0f));
}

Rgb shade(Rgb c, float factor) {
    return {clampByte(c.r * factor), clampByte(c.g * factor), clampByte(c.b * factor)};
}

Rgb mix(Rgb a, Rgb b, float t) {
    return {clampByte(a.r + (b.r - a.r) * t), clampByte(a.g + (b.g - a.g) * t),
            clampByte(a.b + (b.b - a.b) * t)};
}

template <typename F> Image paint(uint32_t size, F colourAt) {
    Image image(size, size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            image.at(x, y) = argb(colourAt(int(x), int(y)));
    return image;
}

// Fine speckle for surfaces, strength as a fraction of the colour.
Rgb speckle(Rgb c, int x, int y, uint32_t seed, float strength) {
    return shade(c, 1.0f - strength + 2 * strength * grain(x, y, seed));
}

// A window set in a wall tile: frame, two panes, a sill.
bool windowAt(int x, int y, int size, Rgb& out) {
    const int left = size * 5 / 16, right = size * 11 / 16;
    const int top = size * 4 / 16, bottom = size * 11 / 16;
    if (x < left || x >= right || y < top || y > bottom + 1)
        return false;
    if (y > bottom) {
        out = {230, 230, 225};
        return true;
    }
    const bool frame = x < left + 2 || x >= right - 2 || y < top + 2 || y >= bottom - 1 ||
                       std::abs(x - size / 2) < 1;
    const float sky = float(y - top) / float(bottom - top);
    out = frame ? Rgb{240, 240, 235} : mix(Rgb{150, 190, 225}, Rgb{60, 85, 120}, sky);
    return true;
}

} // namespace

uint32_t argb(Rgb c) {
    return 0xff000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

float tiledNoise(int x, int y, int period, uint32_t seed) {
    // Bilinear value noise on an 8-pixel lattice, wrapped so the picture tiles.
    const int cell = 8, cells = std::max(1, period / cell);
    const int cx = x / cell, cy = y / cell;
    const float fx = float(x % cell) / cell, fy = float(y % cell) / cell;
    auto corner = [&](int i, int j) {
        return grain((i % cells + cells) % cells, (j % cells + cells) % cells, seed);
    };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = corner(cx, cy) + (corner(cx + 1, cy) - corner(cx, cy)) * sx;
    const float low = corner(cx, cy + 1) + (corner(cx + 1, cy + 1) - corner(cx, cy + 1)) * sx;
    return top + (low - top) * sy;
}

Image brickWallTexture() {
    return paint(64, [](int x, int y) {
        Rgb c;
        if (windowAt(x, y, 64, c))
            return c;
        const int row = y / 6, offset = (row % 2) * 8;
        const bool mortar = y % 6 == 5 || (x + offset) % 16 == 15;
        if (mortar)
            return Rgb{200, 195, 185};
        const float brick = 0.85f + 0.3f * grain((x + offset) / 16, row, 7);
        return speckle(shade(Rgb{165, 70, 50}, brick), x, y, 8, 0.06f);
    });
}

Image plasterWallTexture() {
    return paint(64, [](int x, int y) {
        Rgb c;
        if (windowAt(x, y, 64, c))
            return c;
        if (y >= 60)
            return Rgb{190, 190, 185};
        return speckle(Rgb{245, 240, 228}, x, y, 11, 0.04f);
    });
}

Image woodWallTexture() {
    return paint(64, [](int x, int y) {
        Rgb c;
        if (windowAt(x, y, 64, c))
            return c;
        const Rgb board = y % 8 == 7 ? Rgb{170, 170, 165} : Rgb{235, 235, 228};
        return speckle(board, x, y, 12, 0.03f);
    });
}

Image roofTileTexture() {
    return paint(64, [](int x, int y) {
        const int row = y / 8, offset = (row % 2) * 4;
        const float curve = 1.0f - 0.25f * float(y % 8) / 8.0f;
        const bool gap = (x + offset) % 8 == 0;
        const float tone = 0.85f + 0.2f * grain((x + offset) / 8, row, 21);
        return shade(Rgb{235, 235, 235}, gap ? 0.55f : curve * tone);
    });
}

Image officeWindowTexture() {
    return paint(64, [](int x, int y) {
        const bool frame = x % 32 < 3 || y % 32 < 4;
        if (frame)
            return Rgb{215, 215, 220};
        const float t = float(y % 32) / 32.0f + 0.15f * float(x % 32) / 32.0f;
        return mix(Rgb{175, 210, 235}, Rgb{55, 85, 125}, std::min(1.0f, t));
    });
}

Image marbleTexture() {
    return paint(64, [](int x, int y) {
        const float vein = std::sin(float(x) * 0.2f + 6 * tiledNoise(x, y, 64, 31));
        const Rgb base{238, 234, 224};
        return shade(base, 0.92f + 0.08f * vein);
    });
}

Image concreteTexture() {
    return paint(64, [](int x, int y) {
        const bool joint = y % 32 == 31 || x % 32 == 31;
        return joint ? Rgb{150, 150, 148} : speckle(Rgb{200, 200, 196}, x, y, 41, 0.06f);
    });
}

Image corrugatedMetalTexture() {
    return paint(64, [](int x, int y) {
        const float ridge = 0.8f + 0.2f * std::cos(float(x) * 6.2832f / 8.0f);
        return speckle(shade(Rgb{235, 235, 235}, ridge), x, y, 51, 0.03f);
    });
}

Image plankTexture() {
    return paint(64, [](int x, int y) {
        const int plank = y / 8;
        if (y % 8 == 7)
            return Rgb{90, 62, 40};
        const float tone = 0.85f + 0.25f * grain(plank, 0, 61);
        const float streak = 0.95f + 0.05f * std::sin(float(x) * 0.7f + float(plank));
        return shade(Rgb{170, 125, 80}, tone * streak);
    });
}

Image solarCellTexture() {
    return paint(64, [](int x, int y) {
        if (x % 16 == 0 || y % 16 == 0)
            return Rgb{200, 205, 215};
        const float sheen = float(x + y) / 128.0f;
        return mix(Rgb{30, 50, 120}, Rgb{70, 100, 170}, sheen);
    });
}

Image containerTexture() {
    return paint(64, [](int x, int y) {
        if (y < 3 || y > 60)
            return Rgb{150, 150, 150};
        const float rib = 0.82f + 0.18f * std::cos(float(x) * 6.2832f / 6.0f);
        return shade(Rgb{240, 240, 240}, rib);
    });
}

Image fieldTexture() {
    // Furrows of crops on soil, in a handful of colours for the 8-bit file.
    const Rgb soil{120, 85, 50}, soilDark{95, 65, 38}, crop{95, 150, 50}, cropLight{150, 185, 70};
    return paint(64, [&](int x, int y) {
        const int row = x % 8;
        if (row < 2)
            return (y / 4) % 2 ? soil : soilDark;
        return (y / 3 + x / 8) % 5 == 0 ? cropLight : crop;
    });
}

Image helipadTexture() {
    return paint(128, [](int x, int y) {
        const float dx = float(x) - 63.5f, dy = float(y) - 63.5f;
        const float r = std::sqrt(dx * dx + dy * dy);
        const bool ring = r > 50 && r < 56;
        const bool h = (std::fabs(dx) > 14 && std::fabs(dx) < 22 && std::fabs(dy) < 28) ||
                       (std::fabs(dx) <= 14 && std::fabs(dy) < 4);
        if (ring || h)
            return Rgb{245, 245, 240};
        if (x < 3 || y < 3 || x > 124 || y > 124)
            return Rgb{240, 200, 40};
        return speckle(Rgb{70, 75, 80}, x, y, 71, 0.05f);
    });
}

Image pavingTexture() {
    return paint(64, [](int x, int y) {
        const bool joint = x % 16 == 0 || y % 16 == 0;
        const float tone = 0.92f + 0.1f * grain(x / 16, y / 16, 81);
        return joint ? Rgb{140, 140, 135} : shade(Rgb{205, 200, 190}, tone);
    });
}

Image crossroadsTexture(int player) {
    static const Rgb colours[5] = {
        {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    const Rgb colour = colours[std::clamp(player, 0, 4)];
    return paint(64, [&](int x, int y) {
        const int edge = std::min(std::min(x, y), std::min(63 - x, 63 - y));
        if (edge < 3)
            return shade(colour, 0.55f);
        if (edge < 6)
            return mix(colour, Rgb{255, 255, 255}, 0.45f);
        return colour;
    });
}

Image boardCardTexture() {
    return paint(64, [](int x, int y) {
        const int edge = std::min(std::min(x, y), std::min(63 - x, 63 - y));
        if (edge < 4)
            return Rgb{128, 128, 255};
        return mix(Rgb{20, 24, 70}, Rgb{2, 2, 14}, float(y) / 64.0f);
    });
}

Image groundTexture(const MapPalette& p, bool glass) {
    return paint(256, [&](int x, int y) {
        if (glass) {
            const bool seam = x % 64 < 2 || y % 64 < 2;
            return seam ? p.paving : shade(p.grass, 0.9f + 0.2f * tiledNoise(x, y, 256, 91));
        }
        const float patches =
            tiledNoise(x, y, 256, 92) * 0.7f + tiledNoise(x * 2, y * 2, 256, 93) * 0.3f;
        return speckle(mix(p.grass, p.grassDark, patches), x, y, 94, 0.08f);
    });
}

Image sidewalkTexture(const MapPalette& p) {
    return paint(64, [&](int x, int y) {
        const bool joint = x % 16 == 0 || y % 16 == 0;
        return joint ? shade(p.paving, 0.75f) : speckle(p.paving, x, y, 101, 0.05f);
    });
}

Image asphaltTexture(const MapPalette& p) {
    // Runs along v: a dashed middle line and solid edge lines across u.
    return paint(128, [&](int x, int y) {
        const bool edgeLine = (x >= 6 && x < 10) || (x >= 118 && x < 122);
        const bool middle = x >= 62 && x < 66 && (y % 64) < 36;
        if (edgeLine || middle)
            return p.marking;
        return speckle(p.asphalt, x, y, 111, 0.12f);
    });
}

Image quayTexture(const MapPalette& p) {
    return paint(64, [&](int x, int y) {
        const int row = y / 16, offset = (row % 2) * 16;
        const bool joint = y % 16 == 0 || (x + offset) % 32 == 0;
        return joint ? shade(p.quay, 0.6f) : speckle(p.quay, x, y, 121, 0.1f);
    });
}

Image waterTexture(const MapPalette& p) {
    return paint(128, [&](int x, int y) {
        const float waves =
            tiledNoise(x, y, 128, 131) * 0.6f + tiledNoise(x * 2, y * 2, 128, 132) * 0.4f;
        return mix(p.water, p.waterLight, waves);
    });
}

Image landscapeTexture(const MapPalette& p, bool snow) {
    return paint(128, [&](int x, int y) {
        const float n =
            tiledNoise(x, y, 128, 141) * 0.6f + tiledNoise(x * 2, y * 2, 128, 142) * 0.4f;
        Rgb c = mix(p.rock, p.rockLight, n);
        if (snow && n > 0.45f)
            c = mix(Rgb{225, 230, 240}, Rgb{250, 252, 255}, n);
        return speckle(c, x, y, 143, 0.06f);
    });
}

Image treeTexture(const MapPalette& p, int shape) {
    // Hard-edged shapes only: a soft fringe against the black key would show as a halo.
    const Rgb darkest{6, 10, 4};
    return paint(64, [&](int x, int y) {
        const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        const bool trunk = std::fabs(fx - 32) < 3 && fy > 40;
        bool crown = false;
        if (shape == 0) { // palm: a fan of leaves at the top of a tall trunk
            const float dx = fx - 32, dy = fy - 18;
            const float angle = std::atan2(dy, dx), r = std::sqrt(dx * dx + dy * dy);
            crown = r < 22 && (r < 5 || std::fabs(std::sin(angle * 4)) > 0.35f) && dy < 10;
        } else if (shape == 1) { // fir: stacked triangles
            for (int tier = 0; tier < 3; ++tier) {
                const float top = 4 + tier * 12.0f, height = 20;
                const float half = (fy - top) / height * (12 + tier * 5);
                crown = crown || (fy >= top && fy < top + height && std::fabs(fx - 32) < half);
            }
        } else { // broad-leaved: round crown
            const float dx = fx - 32, dy = fy - 24;
            crown = dx * dx + dy * dy < 20 * 20;
        }
        if (crown) {
            const float light = 0.7f + 0.5f * tiledNoise(x, y, 64, 151 + shape);
            const Rgb c = shade(p.leaves, light);
            return Rgb{std::max(c.r, darkest.r), std::max(c.g, darkest.g),
                       std::max(c.b, darkest.b)};
        }
        if (trunk && (shape != 0 || fy > 20))
            return p.trunk;
        if (shape == 0 && std::fabs(fx - 32 - (64 - fy) * 0.08f) < 2.5f && fy > 16)
            return p.trunk;
        return Rgb{0, 0, 0};
    });
}

d3dx::Bytes encodePcx(const Image& image) {
    std::map<uint32_t, uint8_t> palette;
    for (uint32_t pixel : image.pixels) {
        if (palette.count(pixel & 0xffffff))
            continue;
        if (palette.size() == 256)
            return {};
        palette.emplace(pixel & 0xffffff, uint8_t(palette.size()));
    }
    d3dx::Bytes out(128, 0);
    const uint16_t right = uint16_t(image.width - 1), bottom = uint16_t(image.height - 1);
    const uint16_t bytesPerLine = uint16_t((image.width + 1) & ~1u);
    out[0] = 10; // ZSoft
    out[1] = 5;  // version with a 256-colour palette
    out[2] = 1;  // run-length coded
    out[3] = 8;  // bits per pixel
    out[8] = uint8_t(right), out[9] = uint8_t(right >> 8);
    out[10] = uint8_t(bottom), out[11] = uint8_t(bottom >> 8);
    out[12] = 72, out[14] = 72;
    out[65] = 1; // one plane
    out[66] = uint8_t(bytesPerLine), out[67] = uint8_t(bytesPerLine >> 8);
    out[68] = 1; // colour palette
    for (uint32_t y = 0; y < image.height; ++y) {
        std::vector<uint8_t> line(bytesPerLine, 0);
        for (uint32_t x = 0; x < image.width; ++x)
            line[x] = palette[image.at(x, y) & 0xffffff];
        for (size_t x = 0; x < line.size();) {
            size_t run = 1;
            while (x + run < line.size() && line[x + run] == line[x] && run < 63)
                ++run;
            if (run > 1 || line[x] >= 0xc0)
                out.push_back(uint8_t(0xc0 | run));
            out.push_back(line[x]);
            x += run;
        }
    }
    out.push_back(12);
    std::vector<uint8_t> colours(768, 0);
    for (const auto& [rgb, index] : palette) {
        colours[index * 3] = uint8_t(rgb >> 16);
        colours[index * 3 + 1] = uint8_t(rgb >> 8);
        colours[index * 3 + 2] = uint8_t(rgb);
    }
    out.insert(out.end(), colours.begin(), colours.end());
    return out;
}

} // namespace torvane::mediagen
