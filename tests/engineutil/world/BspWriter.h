#pragma once

// Writes small Half-Life version-30 levels for the tests and the fuzz seed: a room split in
// two leaves, and a closet behind its east wall in a leaf the room's visibility data leaves
// out (reached over a zero run). Every table is open to the test before it is written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bsptest {

struct Corner {
    float X, Y, Z; // the file's Z-up space
};

struct Face {
    uint16_t Plane = 2;
    int32_t FirstEdge = 0;
    uint16_t EdgeCount = 0;
    uint16_t TextureInfo = 0;
    int32_t LightOffset = -1;
};

struct TextureInfo {
    float S[4], T[4];
    int32_t Texture;
};

struct Leaf {
    int32_t VisibilityOffset = -1;
    int16_t Minimum[3] = {}, Maximum[3] = {};
    uint16_t FirstMark = 0, MarkCount = 0;
};

struct Node {
    int32_t Plane;
    int16_t Front, Back;
};

struct Model {
    float Minimum[3], Maximum[3];
    int32_t HeadNode, VisibleLeaves, FirstFace, FaceCount;
};

struct Texture {
    std::string Name;
    int32_t Width = 64, Height = 64;
    bool Absent = false; // written as offset -1, as compilers write a texture they did not find
};

// Luxel (x, y) of face f: red from the face, green and blue from the place.
inline void luxel(int face, int x, int y, uint8_t rgb[3]) {
    rgb[0] = uint8_t(40 + 16 * face);
    rgb[1] = uint8_t(10 * x);
    rgb[2] = uint8_t(10 * y);
}

// Lightmap luxels of a face from its corners' texture-space extents.
inline void lightmapSize(const std::vector<Corner>& corners, const TextureInfo& info, int& w,
                         int& h) {
    float minS = 1e9f, maxS = -1e9f, minT = 1e9f, maxT = -1e9f;
    for (const Corner& c : corners) {
        const float s = c.X * info.S[0] + c.Y * info.S[1] + c.Z * info.S[2] + info.S[3];
        const float t = c.X * info.T[0] + c.Y * info.T[1] + c.Z * info.T[2] + info.T[3];
        minS = std::min(minS, s), maxS = std::max(maxS, s);
        minT = std::min(minT, t), maxT = std::max(maxT, t);
    }
    w = int(std::ceil(maxS / 16) - std::floor(minS / 16) + 1);
    h = int(std::ceil(maxT / 16) - std::floor(minT / 16) + 1);
}

struct File {
    uint32_t Version = 30;
    std::string Entities;
    std::vector<float> Planes; // normal and distance, four singles a plane
    std::vector<Texture> Textures;
    std::vector<Corner> Vertices;
    std::string Visibility;
    std::vector<Node> Nodes;
    std::vector<TextureInfo> TextureInfos;
    std::vector<Face> Faces;
    std::string Lighting;
    std::vector<Leaf> Leaves;
    std::vector<uint16_t> MarkSurfaces;
    std::vector<std::pair<uint16_t, uint16_t>> Edges;
    std::vector<int32_t> SurfaceEdges;
    std::vector<Model> Models;

    // Appends a face through four surface edges, two of them reversed, its luxels in the
    // lighting lump when lit.
    void addFace(const std::vector<Corner>& corners, int32_t texture, const float s[4],
                 const float t[4], bool lit = true) {
        Face face;
        face.TextureInfo = uint16_t(TextureInfos.size());
        TextureInfos.push_back({{s[0], s[1], s[2], s[3]}, {t[0], t[1], t[2], t[3]}, texture});
        face.FirstEdge = int32_t(SurfaceEdges.size());
        face.EdgeCount = uint16_t(corners.size());
        const uint16_t first = uint16_t(Vertices.size());
        Vertices.insert(Vertices.end(), corners.begin(), corners.end());
        const size_t n = corners.size();
        for (size_t k = 0; k < n; ++k) {
            const uint16_t a = uint16_t(first + k), b = uint16_t(first + (k + 1) % n);
            if (k < 2) {
                SurfaceEdges.push_back(int32_t(Edges.size()));
                Edges.push_back({a, b});
            } else {
                SurfaceEdges.push_back(-int32_t(Edges.size()));
                Edges.push_back({uint16_t(first + (k + n - 1) % n), a});
            }
        }
        if (lit) {
            int w = 0, h = 0;
            lightmapSize(corners, TextureInfos.back(), w, h);
            face.LightOffset = int32_t(Lighting.size());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t rgb[3];
                    luxel(int(Faces.size()), x, y, rgb);
                    Lighting.append(reinterpret_cast<const char*>(rgb), 3);
                }
        }
        Faces.push_back(face);
    }

    std::string bytes() const {
        std::string lumps[15];
        lumps[0] = Entities;
        for (size_t i = 0; i + 3 < Planes.size(); i += 4) {
            for (int k = 0; k < 4; ++k)
                single(lumps[1], Planes[i + size_t(k)]);
            u32(lumps[1], 0); // plane type
        }
        lumps[2] = textureLump();
        for (const Corner& c : Vertices)
            single(lumps[3], c.X), single(lumps[3], c.Y), single(lumps[3], c.Z);
        lumps[4] = Visibility;
        for (const Node& n : Nodes) {
            u32(lumps[5], uint32_t(n.Plane));
            u16(lumps[5], uint16_t(n.Front)), u16(lumps[5], uint16_t(n.Back));
            lumps[5].append(16, '\0'); // box and face range
        }
        for (const TextureInfo& t : TextureInfos) {
            for (float f : t.S)
                single(lumps[6], f);
            for (float f : t.T)
                single(lumps[6], f);
            u32(lumps[6], uint32_t(t.Texture)), u32(lumps[6], 0);
        }
        for (const Face& f : Faces) {
            u16(lumps[7], f.Plane), u16(lumps[7], 0), u32(lumps[7], uint32_t(f.FirstEdge));
            u16(lumps[7], f.EdgeCount), u16(lumps[7], f.TextureInfo);
            u32(lumps[7], 0), u32(lumps[7], uint32_t(f.LightOffset));
        }
        lumps[8] = Lighting;
        for (const Leaf& l : Leaves) {
            u32(lumps[10], uint32_t(-1)), u32(lumps[10], uint32_t(l.VisibilityOffset));
            for (int16_t v : l.Minimum)
                u16(lumps[10], uint16_t(v));
            for (int16_t v : l.Maximum)
                u16(lumps[10], uint16_t(v));
            u16(lumps[10], l.FirstMark), u16(lumps[10], l.MarkCount), u32(lumps[10], 0);
        }
        for (uint16_t m : MarkSurfaces)
            u16(lumps[11], m);
        for (const auto& [a, b] : Edges)
            u16(lumps[12], a), u16(lumps[12], b);
        for (int32_t e : SurfaceEdges)
            u32(lumps[13], uint32_t(e));
        for (const Model& m : Models) {
            for (float f : m.Minimum)
                single(lumps[14], f);
            for (float f : m.Maximum)
                single(lumps[14], f);
            lumps[14].append(12, '\0'); // origin
            u32(lumps[14], uint32_t(m.HeadNode));
            lumps[14].append(12, '\0');
            u32(lumps[14], uint32_t(m.VisibleLeaves)), u32(lumps[14], uint32_t(m.FirstFace));
            u32(lumps[14], uint32_t(m.FaceCount));
        }
        std::string file;
        u32(file, Version);
        size_t at = 4 + 15 * 8;
        for (const std::string& lump : lumps) {
            u32(file, uint32_t(at)), u32(file, uint32_t(lump.size()));
            at += lump.size();
        }
        for (const std::string& lump : lumps)
            file += lump;
        return file;
    }

    std::string textureLump() const {
        std::string lump;
        u32(lump, uint32_t(Textures.size()));
        for (size_t i = 0; i < Textures.size(); ++i)
            u32(lump,
                Textures[i].Absent ? uint32_t(-1) : uint32_t(4 + 4 * Textures.size() + 40 * i));
        for (const Texture& t : Textures) {
            std::string name(16, '\0');
            std::memcpy(name.data(), t.Name.data(), std::min<size_t>(16, t.Name.size()));
            lump += name;
            u32(lump, uint32_t(t.Width)), u32(lump, uint32_t(t.Height));
            lump.append(16, '\0'); // mip offsets: the texture lives in a package
        }
        return lump;
    }

    static void put32(std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + size_t(i)] = char(v >> (8 * i));
    }
    static void u16(std::string& s, uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); }
    static void u32(std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += char(v >> (8 * i));
    }
    static void single(std::string& s, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(s, v);
    }
};

constexpr int kRoomLeaves = 20;
constexpr int kClosetLeaf = 17;
constexpr int kEastWall = 6; // the wall facing a camera at the start looking along +x

// The room: x and y from -128 to 128, z from 0 to 128, split at x = 0 into leaf 1 (west)
// and leaf 2 (east); the closet wall at x = 200 in leaf 17. Walls use texture 0, floors and
// ceilings texture 1. Faces are wound clockwise as seen from inside.
inline File oneRoom(std::vector<Texture> textures = {{"BRICK"}, {"FLOOR"}}) {
    File f;
    f.Textures = std::move(textures);
    f.Entities = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"room.wad\"\n}\n"
                 "{\n\"classname\" \"info_player_start\"\n\"origin\" \"-64 0 48\"\n"
                 "\"angle\" \"0\"\n}\n";
    f.Planes = {1, 0, 0, 160, 1, 0, 0, 0, 0, 0, 1, 0};
    const float alongX[4] = {1, 0, 0, 0}, alongY[4] = {0, 1, 0, 0};
    const float up[4] = {0, 0, -1, 0};
    for (float x0 : {-128.0f, 0.0f}) { // leaf 1 takes faces 0-4, leaf 2 faces 5-9
        const float x1 = x0 + 128;
        f.addFace({{x1, 128, 0}, {x1, -128, 0}, {x0, -128, 0}, {x0, 128, 0}}, 1, alongX, alongY);
        if (x0 < 0)
            f.addFace({{-128, -128, 128}, {-128, 128, 128}, {-128, 128, 0}, {-128, -128, 0}}, 0,
                      alongY, up);
        else
            f.addFace({{128, 128, 128}, {128, -128, 128}, {128, -128, 0}, {128, 128, 0}}, 0, alongY,
                      up);
        f.addFace({{x0, 128, 128}, {x1, 128, 128}, {x1, 128, 0}, {x0, 128, 0}}, 0, alongX, up);
        f.addFace({{x1, -128, 128}, {x0, -128, 128}, {x0, -128, 0}, {x1, -128, 0}}, 0, alongX, up);
        f.addFace({{x1, -128, 128}, {x1, 128, 128}, {x0, 128, 128}, {x0, -128, 128}}, 1, alongX,
                  alongY);
    }
    f.addFace({{200, 64, 128}, {200, -64, 128}, {200, -64, 0}, {200, 64, 0}}, 0, alongY, up);

    // Leaves 1 and 2 see each other; the zero runs pass over leaves 9-24, the closet's among
    // them. The closet sees only itself.
    f.Visibility = std::string("\x03\x00\x01\x00\x01", 5) + std::string("\x00\x02\x01", 3);
    f.Leaves.resize(kRoomLeaves);
    f.Leaves[1] = {0, {-128, -128, 0}, {0, 128, 128}, 0, 5};
    f.Leaves[2] = {0, {0, -128, 0}, {128, 128, 128}, 5, 5};
    f.Leaves[kClosetLeaf] = {5, {200, -64, 0}, {264, 64, 128}, 10, 1};
    for (uint16_t i = 0; i < 11; ++i)
        f.MarkSurfaces.push_back(i);
    f.Nodes = {{0, -(kClosetLeaf + 1), 1}, {1, -3, -2}};
    f.Models = {{{-128, -128, 0}, {264, 128, 128}, 0, kRoomLeaves - 1, 0, 11},
                {{0, 0, 0}, {16, 16, 16}, -1, 0, 11, 0}};
    return f;
}

} // namespace bsptest
