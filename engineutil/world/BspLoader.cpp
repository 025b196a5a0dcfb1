#include "BspLevels.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"

#include "ByteReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qx {
namespace {

constexpr int kLumpCount = 15;
constexpr float kNoExtent = 10000.0f;
constexpr double kLargestLightmapSide = 4096; // far beyond any page; keeps products small

float single(d3dx::ByteReader& reader) {
    return std::bit_cast<float>(reader.u32());
}

// A heap copy the record owns (one spare element, so an empty table is a block too).
template <typename T> T* ownedCopy(std::span<const T> items) {
    T* block = static_cast<T*>(std::calloc(items.size() + 1, sizeof(T)));
    if (block && !items.empty())
        std::memcpy(block, items.data(), items.size() * sizeof(T));
    return block;
}
template <typename T> T* ownedCopy(const std::vector<T>& items) {
    return ownedCopy(std::span<const T>(items));
}

bool damaged(const BSPLevel& level, const char* why) {
    AddLog("BSP SYSTEM : BSPSystem_Load : The bsp map %s is damaged (%s)", level.Path, why);
    return false;
}

// Records of a fixed size in a lump; a cut-off tail record is not read.
template <typename Read> void forEachRecord(std::span<const uint8_t> lump, size_t size, Read read) {
    for (size_t at = 0; at + size <= lump.size(); at += size) {
        d3dx::ByteReader reader(lump.subspan(at, size));
        read(reader);
    }
}

struct TextureInfo {
    float S[4], T[4];
    int32_t Texture;
};

struct Edge {
    uint16_t First, Second;
};

// What the faces are made of, read once from their lumps.
struct FaceSources {
    std::vector<D3DXVECTOR3> Positions; // x negated
    std::vector<Edge> Edges;
    std::vector<int32_t> SurfaceEdges;
    std::vector<TextureInfo> TextureInfos;
    std::vector<BSPTextureHeader> Textures;
    size_t LightingBytes = 0;
    int32_t PlaneCount = 0;
};

struct LevelGeometry {
    std::vector<BSPFace> Faces;
    std::vector<BSPVertex> Vertices;
    std::vector<uint32_t> Indices;
    int32_t DamagedFaces = 0;
};

// The face's corner positions through its surface edges; false for any reference outside
// its table.
bool faceCorners(const FaceSources& from, int64_t firstEdge, int64_t edgeCount,
                 std::vector<D3DXVECTOR3>& corners) {
    corners.clear();
    if (edgeCount < 3 || firstEdge < 0 || firstEdge + edgeCount > int64_t(from.SurfaceEdges.size()))
        return false;
    for (int64_t k = 0; k < edgeCount; ++k) {
        const int64_t e = from.SurfaceEdges[size_t(firstEdge + k)];
        const int64_t edge = e >= 0 ? e : -e;
        if (edge >= int64_t(from.Edges.size()))
            return false;
        const uint16_t vertex =
            e >= 0 ? from.Edges[size_t(edge)].First : from.Edges[size_t(edge)].Second;
        if (vertex >= from.Positions.size())
            return false;
        corners.push_back(from.Positions[vertex]);
    }
    return true;
}

// Luxel counts from the texture-space extents; 0 when they are not finite or absurd.
int32_t luxels(float minimum, float maximum) {
    const double size = std::ceil(double(maximum) / 16) - std::floor(double(minimum) / 16) + 1;
    return std::isfinite(size) && size >= 1 && size <= kLargestLightmapSide ? int32_t(size) : 0;
}

void appendFace(const FaceSources& from, d3dx::ByteReader& reader, LevelGeometry& geometry) {
    const uint16_t plane = reader.u16();
    reader.u16(); // side
    const int32_t firstEdge = reader.i32();
    const uint16_t edgeCount = reader.u16(), textureInfo = reader.u16();
    reader.skip(4); // light styles
    const int32_t lightOffset = reader.i32();

    BSPFace face{};
    face.Plane = plane;
    face.Lightmap = -1;
    face.FirstVertex = int32_t(geometry.Vertices.size());
    face.FirstIndex = int32_t(geometry.Indices.size());
    std::vector<D3DXVECTOR3> corners;
    const bool usable = plane < from.PlaneCount && textureInfo < from.TextureInfos.size() &&
                        from.TextureInfos[textureInfo].Texture >= 0 &&
                        size_t(from.TextureInfos[textureInfo].Texture) < from.Textures.size() &&
                        faceCorners(from, firstEdge, edgeCount, corners);
    if (!usable) { // drawn as nothing, but still counted, so face numbers stay the file's
        ++geometry.DamagedFaces;
        geometry.Faces.push_back(face);
        return;
    }
    const TextureInfo& info = from.TextureInfos[textureInfo];
    const BSPTextureHeader& texture = from.Textures[size_t(info.Texture)];
    face.Texture = info.Texture;
    float minS = kNoExtent, minT = kNoExtent, maxS = -kNoExtent, maxT = -kNoExtent;
    for (const D3DXVECTOR3& p : corners) {
        const float s = -p.x * info.S[0] + p.y * info.S[1] + p.z * info.S[2] + info.S[3];
        const float t = -p.x * info.T[0] + p.y * info.T[1] + p.z * info.T[2] + info.T[3];
        minS = std::min(minS, s), maxS = std::max(maxS, s);
        minT = std::min(minT, t), maxT = std::max(maxT, t);
        geometry.Vertices.push_back(
            {p.x, p.y, p.z, 0, 0, 1, s / float(texture.Width), t / float(texture.Height), s, t});
    }
    const int32_t width = luxels(minS, maxS), height = luxels(minT, maxT);
    face.LightmapWidth = float(std::max(width, 1));
    face.LightmapHeight = float(std::max(height, 1));
    const float centreS = (minS + maxS) / 2, centreT = (minT + maxT) / 2;
    for (size_t k = size_t(face.FirstVertex); k < geometry.Vertices.size(); ++k) {
        BSPVertex& v = geometry.Vertices[k];
        v.LightmapU = ((v.LightmapU - centreS) / 16 + face.LightmapWidth / 2) / face.LightmapWidth;
        v.LightmapV =
            ((v.LightmapV - centreT) / 16 + face.LightmapHeight / 2) / face.LightmapHeight;
    }
    // A light offset whose luxels do not all lie in the lighting lump gives no lightmap.
    if (width > 0 && height > 0 && lightOffset >= 0 &&
        uint64_t(lightOffset) + uint64_t(width) * uint64_t(height) * 3 <= from.LightingBytes)
        face.Lightmap = lightOffset;
    const int32_t n = int32_t(corners.size());
    for (int32_t k = 0; k + 2 < n; ++k)
        for (int32_t corner : {0, k + 1, k + 2})
            geometry.Indices.push_back(uint32_t(face.FirstVertex + corner));
    face.VertexCount = n;
    face.IndexCount = 3 * (n - 2);
    geometry.Faces.push_back(face);
}

FaceSources readFaceSources(const BSPLumps& lumps, const std::vector<BSPTextureHeader>& textures) {
    FaceSources from;
    forEachRecord(lumps.Vertices, 12, [&](d3dx::ByteReader& r) {
        const float x = single(r), y = single(r), z = single(r);
        from.Positions.push_back({-x, y, z});
    });
    forEachRecord(lumps.Edges, 4, [&](d3dx::ByteReader& r) {
        const uint16_t first = r.u16();
        from.Edges.push_back({first, r.u16()});
    });
    forEachRecord(lumps.SurfaceEdges, 4,
                  [&](d3dx::ByteReader& r) { from.SurfaceEdges.push_back(r.i32()); });
    forEachRecord(lumps.TextureInfos, 40, [&](d3dx::ByteReader& r) {
        TextureInfo info{};
        for (float& f : info.S)
            f = single(r);
        for (float& f : info.T)
            f = single(r);
        info.Texture = r.i32();
        from.TextureInfos.push_back(info);
    });
    from.Textures = textures;
    from.LightingBytes = lumps.Lighting.size();
    from.PlaneCount = int32_t(lumps.Planes.size() / 20);
    return from;
}

void readLeaves(BSPLevel& level, const BSPLumps& lumps) {
    std::vector<uint16_t> marks;
    forEachRecord(lumps.MarkSurfaces, 2, [&](d3dx::ByteReader& r) { marks.push_back(r.u16()); });
    std::vector<BSPLeaf> leaves;
    forEachRecord(lumps.Leaves, 28, [&](d3dx::ByteReader& r) {
        BSPLeaf leaf{};
        r.i32(); // contents
        leaf.VisibilityOffset = r.i32();
        for (float& f : leaf.Minimum)
            f = float(r.i16());
        for (float& f : leaf.Maximum)
            f = float(r.i16());
        const uint32_t firstMark = r.u16(), markCount = r.u16();
        std::vector<int32_t> faces;
        for (uint32_t k = 0; k < markCount; ++k)
            if (firstMark + k < marks.size() && marks[firstMark + k] < level.FaceCount)
                faces.push_back(marks[firstMark + k]);
        leaf.FaceCount = int32_t(faces.size());
        leaf.Faces = ownedCopy(faces);
        const D3DXVECTOR3 minimum(leaf.Minimum[0], leaf.Minimum[1], leaf.Minimum[2]);
        const D3DXVECTOR3 maximum(leaf.Maximum[0], leaf.Maximum[1], leaf.Maximum[2]);
        leaf.Centre = (minimum + maximum) / 2;
        const D3DXVECTOR3 half = leaf.Centre - minimum;
        leaf.Radius = D3DXVec3Length(&half);
        leaf.Centre.x = -leaf.Centre.x;
        leaves.push_back(leaf);
    });
    level.Leaves = ownedCopy(leaves);
    level.LeafCount = int32_t(leaves.size());
}

void readTrees(BSPLevel& level, const BSPLumps& lumps) {
    std::vector<BSPModel> models;
    forEachRecord(lumps.Models, 64, [&](d3dx::ByteReader& r) {
        D3DXVECTOR3 minimum, maximum;
        minimum.x = single(r), minimum.y = single(r), minimum.z = single(r);
        maximum.x = single(r), maximum.y = single(r), maximum.z = single(r);
        r.skip(12); // origin
        BSPModel model{};
        model.Centre = (minimum + maximum) / 2;
        const D3DXVECTOR3 half = maximum - model.Centre;
        model.Radius = D3DXVec3Length(&half);
        model.Number = int32_t(models.size());
        model.HeadNode = r.i32();
        r.skip(12); // the other hulls' head nodes
        model.VisibleLeaves = r.i32();
        model.FirstFace = r.i32();
        model.FaceCount = r.i32();
        models.push_back(model);
    });
    std::vector<BSPNode> nodes;
    forEachRecord(lumps.Nodes, 24, [&](d3dx::ByteReader& r) {
        BSPNode node{};
        node.Plane = r.i32();
        node.Front = r.i16();
        node.Back = r.i16();
        nodes.push_back(node);
    });
    std::vector<BSPPlane> planes;
    forEachRecord(lumps.Planes, 20, [&](d3dx::ByteReader& r) {
        BSPPlane plane{};
        plane.NormalX = single(r), plane.NormalY = single(r), plane.NormalZ = single(r);
        plane.Distance = single(r);
        planes.push_back(plane);
    });
    level.Models = ownedCopy(models);
    level.ModelCount = int32_t(models.size());
    level.Nodes = ownedCopy(nodes);
    level.NodeCount = int32_t(nodes.size());
    level.Planes = ownedCopy(planes);
    level.PlaneCount = int32_t(planes.size());
}

bool readLumps(const BSPLevel& level, std::span<const uint8_t> file, BSPLumps& lumps) {
    d3dx::ByteReader reader(file);
    reader.u32(); // version
    uint32_t places[kLumpCount][2];
    for (auto& [offset, length] : places)
        offset = reader.u32(), length = reader.u32();
    if (!reader.ok())
        return damaged(level, "lump table cut short");
    std::span<const uint8_t> found[kLumpCount];
    for (int i = 0; i < kLumpCount; ++i) {
        const auto [offset, length] = places[i];
        if (uint64_t(offset) + length > file.size())
            return damaged(level, "a lump lies outside the file");
        found[i] = file.subspan(offset, length);
    }
    lumps = {found[0], found[1], found[2],  found[3],  found[4],  found[5],  found[6],
             found[7], found[8], found[10], found[11], found[12], found[13], found[14]};
    return true;
}

} // namespace

bool ReadLevel(BSPLevel& level, std::span<const uint8_t> file, BSPLumps& lumps) {
    std::vector<BSPTextureHeader> textures;
    if (!readLumps(level, file, lumps))
        return false;
    if (!ReadTextureHeaders(lumps.Textures, textures))
        return damaged(level, "texture lump");
    const FaceSources sources = readFaceSources(lumps, textures);
    LevelGeometry geometry;
    forEachRecord(lumps.Faces, 20, [&](d3dx::ByteReader& r) { appendFace(sources, r, geometry); });
    if (geometry.DamagedFaces)
        AddLog("BSP SYSTEM : BSPSystem_Load : %s : faces referring outside their tables, left "
               "empty : %d",
               level.Path, geometry.DamagedFaces);
    level.Faces = ownedCopy(geometry.Faces);
    level.FaceCount = int32_t(geometry.Faces.size());
    level.Vertices = ownedCopy(geometry.Vertices);
    level.TotalVertices = int32_t(geometry.Vertices.size());
    level.Indices = ownedCopy(geometry.Indices);
    level.TotalIndices = int32_t(geometry.Indices.size());
    level.IndexFormat = level.TotalVertices > 65535 ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
    level.FileVertexCount = int32_t(sources.Positions.size());
    level.EdgeCount = int32_t(sources.Edges.size());
    level.TextureCount = int32_t(textures.size());
    readTrees(level, lumps);
    level.Visibility = ownedCopy(lumps.Visibility);
    level.VisibilityBytes = int32_t(lumps.Visibility.size());
    level.EntityText = reinterpret_cast<char*>(ownedCopy(lumps.Entities));
    level.EntityTextLength = int32_t(lumps.Entities.size());
    readLeaves(level, lumps);
    for (int32_t i = 0; level.Faces && level.Vertices && level.Indices && i < level.FaceCount;
         ++i) {
        level.Faces[i].Vertices = level.Vertices + level.Faces[i].FirstVertex;
        level.Faces[i].Indices = level.Indices + level.Faces[i].FirstIndex;
    }
    level.VisibleLeaves = static_cast<int32_t*>(std::calloc(size_t(level.LeafCount) + 1, 4));
    level.FaceVisible = static_cast<uint8_t*>(std::calloc(size_t(level.FaceCount) + 1, 1));
    if (!level.Faces || !level.Vertices || !level.Indices || !level.Models || !level.Nodes ||
        !level.Planes || !level.Visibility || !level.EntityText || !level.Leaves ||
        !level.VisibleLeaves || !level.FaceVisible)
        return damaged(level, "out of memory");
    return true;
}

bool CreateLevelBuffers(BSPLevel& level) {
    if (level.TotalVertices == 0 || level.TotalIndices == 0)
        return true; // nothing to draw, nothing to hold
    IDirect3DDevice8* device = CurrentDevice();
    const UINT indexSize = level.IndexFormat == D3DFMT_INDEX32 ? 4 : 2;
    HRESULT hr = device ? device->CreateVertexBuffer(UINT(level.TotalVertices) * sizeof(BSPVertex),
                                                     D3DUSAGE_WRITEONLY, kBSPVertexFvf,
                                                     D3DPOOL_MANAGED, &level.VertexBuffer)
                        : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        AddLog("BSP SYSTEM 2 : Couldn't create the vertex buffer used for the entire bsp. "
               "DirectX error : %d",
               int(hr));
        return false;
    }
    hr = device->CreateIndexBuffer(UINT(level.TotalIndices) * indexSize, D3DUSAGE_WRITEONLY,
                                   level.IndexFormat, D3DPOOL_MANAGED, &level.IndexBuffer);
    if (FAILED(hr)) {
        AddLog("BSP SYSTEM 2 ; Couldn't create the index buffer used for the entire bsp. "
               "DirectX error : %d",
               int(hr));
        return false;
    }
    BYTE* data = nullptr;
    hr = level.VertexBuffer->Lock(0, 0, &data, 0);
    if (FAILED(hr)) {
        AddLog("BSP SYSTEM 2 ; Couldn't lock the vertex buffer. Direct X error : %d", int(hr));
        return false;
    }
    std::memcpy(data, level.Vertices, size_t(level.TotalVertices) * sizeof(BSPVertex));
    level.VertexBuffer->Unlock();
    hr = level.IndexBuffer->Lock(0, 0, &data, 0);
    if (FAILED(hr)) {
        AddLog("BSP SYSTEM 2 : Couldn't lock the indices buffer. DirectX error : %d", int(hr));
        return false;
    }
    if (indexSize == 4) {
        std::memcpy(data, level.Indices, size_t(level.TotalIndices) * 4);
    } else {
        for (int32_t i = 0; i < level.TotalIndices; ++i) {
            const uint16_t index = uint16_t(level.Indices[i]);
            std::memcpy(data + 2 * size_t(i), &index, 2);
        }
    }
    level.IndexBuffer->Unlock();
    return true;
}

} // namespace qx
