#pragma once

// Levels for the tests, benchmarks and fuzz seeds beyond the one room: crafted shapes whose
// records name one run of another lump many times, and an honest level at the limits of the
// format's later compile tools.
#include "BspWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bsptest {

// The room's leaves 1 and 2 (where the camera stands) see every leaf of the level.
inline void roomSeesEveryLeaf(File& f) {
    const size_t bytes = (f.Leaves.size() - 1 + 7) / 8;
    const int32_t row = int32_t(f.Visibility.size());
    f.Visibility += std::string(bytes, '\xFF');
    f.Leaves[1].VisibilityOffset = row;
    f.Leaves[2].VisibilityOffset = row;
}

// A leaf in the room's box, so that the frustum test passes it from the room.
inline Leaf leafInTheRoom(uint16_t firstMark, uint16_t markCount) {
    return {-1, {-128, -128, 0}, {128, 128, 128}, firstMark, markCount};
}

// The room and `faces` faces naming one run of `edges` surface edges, the east wall's four
// edges over and over.
inline File facesSharingAnEdgeRun(int faces, int edges = 65535) {
    File f = oneRoom();
    const Face wall = f.Faces[kEastWall];
    const int32_t first = int32_t(f.SurfaceEdges.size());
    for (int k = 0; k < edges; ++k)
        f.SurfaceEdges.push_back(f.SurfaceEdges[size_t(wall.FirstEdge + k % 4)]);
    for (int i = 0; i < faces; ++i) {
        Face face = wall;
        face.FirstEdge = first;
        face.EdgeCount = uint16_t(edges);
        face.LightOffset = -1;
        f.Faces.push_back(face);
    }
    return f;
}

// The room and `leaves` leaves in it, all seen from the room, each naming a run of `marks`
// marked faces: all the same run, or each starting one mark after the last.
inline File leavesSharingAMarkRun(int leaves, int marks = 65535, bool overlapping = false) {
    File f = oneRoom();
    const uint16_t first = uint16_t(f.MarkSurfaces.size());
    const int extra = overlapping ? leaves - 1 : 0;
    for (int k = 0; k < marks + extra; ++k)
        f.MarkSurfaces.push_back(uint16_t(k % 11));
    for (int i = 0; i < leaves; ++i)
        f.Leaves.push_back(leafInTheRoom(uint16_t(first + (overlapping ? i : 0)), uint16_t(marks)));
    roomSeesEveryLeaf(f);
    return f;
}

// The room and `faces` floor quads naming one lightmap of side x side luxels.
inline File facesSharingALightmap(int faces, int side = 301) {
    File f = oneRoom();
    const float extent = 16.0f * float(side - 1);
    const float alongX[4] = {1, 0, 0, 0}, alongY[4] = {0, 1, 0, 0};
    f.addFace({{extent, extent, -1}, {extent, 0, -1}, {0, 0, -1}, {0, extent, -1}}, 1, alongX,
              alongY, false);
    Face quad = f.Faces.back();
    quad.LightOffset = int32_t(f.Lighting.size());
    f.Faces.back() = quad;
    f.Lighting += std::string(size_t(side) * size_t(side) * 3, '\x60');
    for (int i = 1; i < faces; ++i)
        f.Faces.push_back(quad);
    return f;
}

// The room, `leaves` leaves in it of one face each, all seen from the room, and `models`
// models rooted at the world's root: every model finds the camera in the room.
inline File modelsSeeingManyLeaves(int models, int leaves) {
    File f = oneRoom();
    for (int i = 0; i < leaves; ++i)
        f.Leaves.push_back(leafInTheRoom(uint16_t(i % 10), 1));
    roomSeesEveryLeaf(f);
    for (int i = 0; i < models; ++i)
        f.Models.push_back({{-128, -128, 0}, {128, 128, 128}, 0, 0, 0, 0});
    return f;
}

// The room and `models` models, each rooted at a leaf of its own in the room whose visible set
// starts one byte after the last one's: every set is distinct, and each reads the same bytes,
// all `bits` (every leaf, or every eighth).
inline File modelsInLeavesOfTheirOwn(int models, char bits = '\xFF') {
    File f = oneRoom();
    const int32_t first = int32_t(f.Visibility.size());
    const size_t rowBytes = (f.Leaves.size() + size_t(models) - 1 + 7) / 8;
    f.Visibility += std::string(rowBytes + size_t(models), bits);
    for (int i = 0; i < models; ++i) {
        Leaf leaf = leafInTheRoom(uint16_t(i % 10), 1);
        leaf.VisibilityOffset = first + i;
        f.Models.push_back(
            {{-128, -128, 0}, {128, 128, 128}, -int32_t(f.Leaves.size() + 1), 0, 0, 0});
        f.Leaves.push_back(leaf);
    }
    return f;
}

// modelsInLeavesOfTheirOwn's bytes with the leaf lump running on over the lumps after it to the
// end of the file, whose bytes (the models' above all) are read as leaves too: some three times
// the leaves for the bytes stored, each set as much longer.
inline std::string modelsInLeavesOfTheirOwnOverTheirModels(int models) {
    File f = modelsInLeavesOfTheirOwn(models);
    const size_t tail = 28 * f.Leaves.size() + 2 * f.MarkSurfaces.size() + 4 * f.Edges.size() +
                        4 * f.SurfaceEdges.size() + 64 * f.Models.size();
    f.Visibility.resize(f.Visibility.size() + (tail / 28 - f.Leaves.size()) / 8 + 1, '\xFF');
    std::string bytes = f.bytes();
    File::put32(bytes, 4 + 10 * 8 + 4, uint32_t(tail));
    return bytes;
}

// The limits of the format's later compile tools, each record naming runs of its own as a
// compiler writes them.
constexpr int kLimitFaces = 65535;
constexpr int kLimitSurfaceEdges = 512000;
constexpr int kLimitLeaves = 65536;
constexpr int kLimitMarks = 65536;
constexpr int kLimitModels = 512;
constexpr int kLimitTextures = 4096;
constexpr size_t kLimitLighting = 48u << 20;
constexpr size_t kLimitVisibility = 8u << 20;

// An honest level at those limits: a floor of 65,535 faces, octagons and heptagons around the
// points of a grid of 65,535 vertices 112 units apart, each face lit by its own 15 x 15 luxels
// (some with a second light style, as compilers write, to fill 48 MB) and in a leaf of its own
// (leaf 1 also holds face 1, which so spans two leaves); a tree over the leaves of 128 rows of
// faces (its 16-bit children reach 32,767); every leaf seeing 496 leaves from 256 below it; 511
// brush models of one face each; 4,096 textures named T0000 to T4095 of 8 x 8 texels.
inline File levelAtTheLimits() {
    constexpr int columns = 257, rows = 255, spacing = 112;
    File f;
    // Texture space starts again every 16 columns and rows (a block of 16 texture infos, one
    // per texture), as the loader tracks extents from 10,000 down only.
    constexpr int block = 16, blockUnits = block * spacing;
    for (int t = 0; t < kLimitTextures; ++t) {
        char name[8];
        std::snprintf(name, sizeof name, "T%04d", t);
        f.Textures.push_back({name, 8, 8});
        const int b = t / block;
        f.TextureInfos.push_back({{1, 0, 0, -float(blockUnits * (b % block))},
                                  {0, 1, 0, -float(blockUnits * (b / block))},
                                  t});
    }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            f.Vertices.push_back({float(spacing * i), float(spacing * j), 0});
    auto vertex = [&](int i, int j) { return uint16_t(j * columns + i); };
    f.Edges.push_back({0, 0}); // edge 0 cannot be reversed, so compilers leave it unused
    std::vector<int32_t> across(size_t(columns) * rows), down(size_t(columns) * rows);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            if (i + 1 < columns) {
                across[size_t(j * columns + i)] = int32_t(f.Edges.size());
                f.Edges.push_back({vertex(i, j), vertex(i + 1, j)});
            }
            if (j + 1 < rows) {
                down[size_t(j * columns + i)] = int32_t(f.Edges.size());
                f.Edges.push_back({vertex(i, j), vertex(i, j + 1)});
            }
        }
    // A step of the outline from one grid point to the next.
    auto step = [&](int i0, int j0, int i1, int j1) {
        if (j0 == j1 && i1 == i0 + 1)
            return across[size_t(j0 * columns + i0)];
        if (j0 == j1 && i1 == i0 - 1)
            return -across[size_t(j0 * columns + i1)];
        if (i0 == i1 && j1 == j0 + 1)
            return down[size_t(j0 * columns + i0)];
        if (i0 == i1 && j1 == j0 - 1)
            return -down[size_t(j1 * columns + i0)];
        const int32_t edge = int32_t(f.Edges.size()); // a heptagon's long side
        f.Edges.push_back({vertex(i0, j0), vertex(i1, j1)});
        return edge;
    };
    f.Planes = {0, 0, 1, 0};
    const int heptagons = kLimitFaces * 8 - kLimitSurfaceEdges;
    const int centres = (columns - 2) * (rows - 2);
    for (int face = 0; face < kLimitFaces; ++face) {
        const int c = face % centres, i = 1 + c % (columns - 2), j = 1 + c / (columns - 2);
        // Clockwise seen from above, as the room's floors are seen from inside.
        std::vector<std::pair<int, int>> outline = {{i - 1, j - 1}, {i - 1, j},     {i - 1, j + 1},
                                                    {i, j + 1},     {i + 1, j + 1}, {i + 1, j},
                                                    {i + 1, j - 1}, {i, j - 1}};
        if (face < heptagons)
            outline.pop_back();
        Face record;
        record.Plane = 0;
        record.FirstEdge = int32_t(f.SurfaceEdges.size());
        record.EdgeCount = uint16_t(outline.size());
        record.TextureInfo = uint16_t(((j / block) * block + i / block) * block + face % block);
        for (size_t k = 0; k < outline.size(); ++k) {
            const auto [i0, j0] = outline[k];
            const auto [i1, j1] = outline[(k + 1) % outline.size()];
            f.SurfaceEdges.push_back(step(i0, j0, i1, j1));
        }
        f.Faces.push_back(record);
    }
    // 15 x 15 luxels a face: its outline spans 224 units from a multiple of 16.
    constexpr size_t luxelBytes = 15 * 15 * 3;
    f.Lighting.reserve(kLimitLighting);
    for (int face = 0; face < kLimitFaces; ++face) {
        f.Faces[size_t(face)].LightOffset = int32_t(f.Lighting.size());
        for (size_t b = 0; b < luxelBytes; ++b)
            f.Lighting += char(0x40 + (size_t(face) + b) % 128);
        const size_t later = size_t(kLimitFaces - face - 1) * luxelBytes;
        if (f.Lighting.size() + luxelBytes + later <= kLimitLighting)
            f.Lighting += std::string(luxelBytes, '\x20'); // a second style
    }
    // Leaf k holds face k - 1; leaf 1 also holds face 1.
    f.Leaves.push_back({-1, {}, {}, 0, 0});
    f.MarkSurfaces = {0, 1};
    for (int leaf = 1; leaf < kLimitLeaves; ++leaf) {
        const int c = (leaf - 1) % centres, i = 1 + c % (columns - 2), j = 1 + c / (columns - 2);
        Leaf l;
        for (int axis = 0; axis < 2; ++axis) {
            const int centre = spacing * (axis == 0 ? i : j);
            l.Minimum[axis] = int16_t(centre - spacing);
            l.Maximum[axis] = int16_t(centre + spacing);
        }
        l.Minimum[2] = -16, l.Maximum[2] = 16;
        if (leaf == 1) {
            l.FirstMark = 0, l.MarkCount = 2;
        } else {
            l.FirstMark = uint16_t(f.MarkSurfaces.size()), l.MarkCount = 1;
            f.MarkSurfaces.push_back(uint16_t(leaf - 1));
        }
        // 496 leaves from 256 below this one, the rest skipped in runs: 128 bytes a row.
        l.VisibilityOffset = int32_t(f.Visibility.size());
        const int rowBytes = (kLimitLeaves - 1 + 7) / 8, seenFrom = std::max(0, (leaf - 256) / 8);
        auto skip = [&](int bytes) {
            for (; bytes > 0; bytes -= 255)
                f.Visibility += std::string{'\0', char(std::min(bytes, 255))};
        };
        skip(seenFrom);
        const int seen = std::min(62, rowBytes - seenFrom);
        f.Visibility += std::string(size_t(seen), '\xFF');
        skip(rowBytes - seenFrom - seen);
        f.Leaves.push_back(l);
    }
    f.Visibility.resize(kLimitVisibility, '\xFF'); // bytes no leaf's row reaches
    // A tree over the faces of the first 128 rows (32,640 leaves: 16-bit children reach
    // 32,767), split across rows, then along a row: the camera's leaf is the face around it.
    const int treeRows = 128;
    auto cellLeaf = [&](int i, int j) { return 1 + (j - 1) * (columns - 2) + (i - 1); };
    auto split = [&](int32_t plane, int16_t front, int16_t back) {
        f.Nodes.push_back({plane, front, back});
        return int16_t(f.Nodes.size() - 1);
    };
    auto plane = [&](float nx, float ny, float at) {
        f.Planes.insert(f.Planes.end(), {nx, ny, 0.0f, at});
        return int32_t(f.Planes.size() / 4 - 1);
    };
    auto alongRow = [&](auto& self, int j, int i0, int i1) -> int16_t {
        if (i1 - i0 == 1)
            return int16_t(-(cellLeaf(i0, j) + 1));
        const int mid = (i0 + i1) / 2;
        const int32_t p = plane(1, 0, float(spacing) * (float(mid) - 0.5f));
        const int16_t back = self(self, j, i0, mid), front = self(self, j, mid, i1);
        return split(p, front, back);
    };
    auto acrossRows = [&](auto& self, int j0, int j1) -> int16_t {
        if (j1 - j0 == 1)
            return alongRow(alongRow, j0, 1, columns - 1);
        const int mid = (j0 + j1) / 2;
        const int32_t p = plane(0, 1, float(spacing) * (float(mid) - 0.5f));
        const int16_t back = self(self, j0, mid), front = self(self, mid, j1);
        return split(p, front, back);
    };
    const int16_t root = acrossRows(acrossRows, 1, 1 + treeRows);
    const float far = float(spacing * columns);
    f.Models.push_back(
        {{0, 0, -16}, {far, far, 16}, root, kLimitLeaves - 1, 0, kLimitFaces - (kLimitModels - 1)});
    f.Entities = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"limits.wad\"\n}\n"
                 "{\n\"classname\" \"info_player_start\"\n\"origin\" \"14336 14336 400\"\n}\n";
    for (int m = 1; m < kLimitModels; ++m) {
        const int face = kLimitFaces - (kLimitModels - 1) + (m - 1);
        f.Models.push_back({{0, 0, -16}, {far, far, 16}, -1, 0, face, 1});
        f.Entities +=
            "{\n\"classname\" \"func_wall\"\n\"model\" \"*" + std::to_string(m) + "\"\n}\n";
    }
    return f;
}

} // namespace bsptest
