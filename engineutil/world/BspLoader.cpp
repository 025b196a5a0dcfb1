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
// A face corner takes a surface edge of 4 bytes, which no other face names in a file a
// compiler wrote: the corners all faces name are paid for by the file's bytes at that price,
// however the faces share their runs. The buffers' sizes stay 32-bit with it up to 400 MB.
constexpr int64_t kFileBytesPerCorner = 4;
constexpr int64_t kMostCorners = INT32_MAX / 3; // the indices of 3 a corner stay 32-bit

float single(d3dx::ByteReader& reader) {
    return std::bit_cast<float>(reader.u32());
}

// A heap copy the record owns.
template <typename T> T* ownedCopy(std::span<const T> items) {
    T* block = NewRecords<T>(items.size());
    if (block && !items.empty())
        std::memcpy(block, items.data(), items.size() * sizeof(T));
    return block;
}

bool damaged(const BSPLevel& level, const char* why) {
    AddLog("BSP SYSTEM : BSPSystem_Load : The bsp map %s is damaged (%s)", level.Path, why);
    return false;
}

bool outOfMemory(const BSPLevel& level) {
    TellLoadOutOfMemory(level.Path);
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

struct FaceRecord {
    uint16_t Plane;
    int32_t FirstEdge;
    uint16_t EdgeCount, TextureInfo;
    int32_t LightOffset;
};

FaceRecord readFace(d3dx::ByteReader& reader) {
    FaceRecord face{};
    face.Plane = reader.u16();
    reader.u16(); // side
    face.FirstEdge = reader.i32();
    face.EdgeCount = reader.u16();
    face.TextureInfo = reader.u16();
    reader.skip(4); // light styles
    face.LightOffset = reader.i32();
    return face;
}

// Whether the face's run of surface edges lies in its lump, so that it may build a fan.
bool runInside(const FaceRecord& face, size_t surfaceEdges) {
    return face.EdgeCount >= 3 && face.FirstEdge >= 0 &&
           uint64_t(face.FirstEdge) + face.EdgeCount <= surfaceEdges;
}

// The faces' arrays, sized for every corner the faces name; faces that name something outside
// its table build nothing.
struct LevelGeometry {
    BSPFace* Faces = nullptr;
    BSPVertex* Vertices = nullptr;
    uint32_t* Indices = nullptr;
    int32_t FaceCount = 0, VertexCount = 0, IndexCount = 0, DamagedFaces = 0;
};

// The face's corner positions through its surface edges; false for any reference outside
// its table.
bool faceCorners(const FaceSources& from, const FaceRecord& face,
                 std::vector<D3DXVECTOR3>& corners) {
    corners.clear();
    if (!runInside(face, from.SurfaceEdges.size()))
        return false;
    for (int64_t k = 0; k < face.EdgeCount; ++k) {
        const int64_t e = from.SurfaceEdges[size_t(face.FirstEdge + k)];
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

void appendFace(const FaceSources& from, const FaceRecord& record, LevelGeometry& geometry,
                std::vector<D3DXVECTOR3>& corners) {
    BSPFace& face = geometry.Faces[geometry.FaceCount++];
    face.Plane = record.Plane;
    face.Lightmap = -1;
    face.FirstVertex = geometry.VertexCount;
    face.FirstIndex = geometry.IndexCount;
    const bool usable =
        record.Plane < from.PlaneCount && record.TextureInfo < from.TextureInfos.size() &&
        from.TextureInfos[record.TextureInfo].Texture >= 0 &&
        size_t(from.TextureInfos[record.TextureInfo].Texture) < from.Textures.size() &&
        faceCorners(from, record, corners);
    if (!usable) { // drawn as nothing, but still counted, so face numbers stay the file's
        ++geometry.DamagedFaces;
        return;
    }
    const TextureInfo& info = from.TextureInfos[record.TextureInfo];
    const BSPTextureHeader& texture = from.Textures[size_t(info.Texture)];
    face.Texture = info.Texture;
    float minS = kNoExtent, minT = kNoExtent, maxS = -kNoExtent, maxT = -kNoExtent;
    BSPVertex* const vertices = geometry.Vertices + face.FirstVertex;
    for (size_t k = 0; k < corners.size(); ++k) {
        const D3DXVECTOR3& p = corners[k];
        const float s = -p.x * info.S[0] + p.y * info.S[1] + p.z * info.S[2] + info.S[3];
        const float t = -p.x * info.T[0] + p.y * info.T[1] + p.z * info.T[2] + info.T[3];
        minS = std::min(minS, s), maxS = std::max(maxS, s);
        minT = std::min(minT, t), maxT = std::max(maxT, t);
        const float u = s / float(texture.Width), v = t / float(texture.Height);
        vertices[k] = {p.x, p.y, p.z, 0, 0, 1, u, v, s, t};
    }
    const int32_t width = luxels(minS, maxS), height = luxels(minT, maxT);
    face.LightmapWidth = float(std::max(width, 1));
    face.LightmapHeight = float(std::max(height, 1));
    const float centreS = (minS + maxS) / 2, centreT = (minT + maxT) / 2;
    for (size_t k = 0; k < corners.size(); ++k) {
        BSPVertex& v = vertices[k];
        v.LightmapU = ((v.LightmapU - centreS) / 16 + face.LightmapWidth / 2) / face.LightmapWidth;
        v.LightmapV =
            ((v.LightmapV - centreT) / 16 + face.LightmapHeight / 2) / face.LightmapHeight;
    }
    // A light offset whose luxels do not all lie in the lighting lump gives no lightmap.
    if (width > 0 && height > 0 && record.LightOffset >= 0 &&
        uint64_t(record.LightOffset) + uint64_t(width) * uint64_t(height) * 3 <= from.LightingBytes)
        face.Lightmap = record.LightOffset;
    const int32_t n = int32_t(corners.size());
    uint32_t* indices = geometry.Indices + face.FirstIndex;
    for (int32_t k = 0; k + 2 < n; ++k)
        for (int32_t corner : {0, k + 1, k + 2})
            *indices++ = uint32_t(face.FirstVertex + corner);
    face.VertexCount = n;
    face.IndexCount = 3 * (n - 2);
    geometry.VertexCount += n;
    geometry.IndexCount += face.IndexCount;
}

FaceSources readFaceSources(const BSPLumps& lumps, std::vector<BSPTextureHeader>&& textures) {
    FaceSources from;
    from.Positions.reserve(lumps.Vertices.size() / 12);
    forEachRecord(lumps.Vertices, 12, [&](d3dx::ByteReader& r) {
        const float x = single(r), y = single(r), z = single(r);
        from.Positions.push_back({-x, y, z});
    });
    from.Edges.reserve(lumps.Edges.size() / 4);
    forEachRecord(lumps.Edges, 4, [&](d3dx::ByteReader& r) {
        const uint16_t first = r.u16();
        from.Edges.push_back({first, r.u16()});
    });
    from.SurfaceEdges.reserve(lumps.SurfaceEdges.size() / 4);
    forEachRecord(lumps.SurfaceEdges, 4,
                  [&](d3dx::ByteReader& r) { from.SurfaceEdges.push_back(r.i32()); });
    from.TextureInfos.reserve(lumps.TextureInfos.size() / 40);
    forEachRecord(lumps.TextureInfos, 40, [&](d3dx::ByteReader& r) {
        TextureInfo info{};
        for (float& f : info.S)
            f = single(r);
        for (float& f : info.T)
            f = single(r);
        info.Texture = r.i32();
        from.TextureInfos.push_back(info);
    });
    from.Textures = std::move(textures);
    from.LightingBytes = lumps.Lighting.size();
    from.PlaneCount = int32_t(lumps.Planes.size() / 20);
    return from;
}

// Every face as a fan over its corners, into arrays as long as the corners the faces name. A
// file whose faces name more corners than it can pay for is refused before anything is built.
bool readFaces(BSPLevel& level, const BSPLumps& lumps, const FaceSources& from,
               LevelGeometry& geometry) {
    int64_t corners = 0, indices = 0;
    const int32_t faces = int32_t(lumps.Faces.size() / 20);
    forEachRecord(lumps.Faces, 20, [&](d3dx::ByteReader& r) {
        const FaceRecord face = readFace(r);
        if (runInside(face, from.SurfaceEdges.size()))
            corners += face.EdgeCount, indices += 3 * (face.EdgeCount - 2);
    });
    if (corners > std::min(level.FileSize / kFileBytesPerCorner, kMostCorners))
        return damaged(level, "its faces name more corners than the file stores");
    geometry.Faces = NewRecords<BSPFace>(size_t(faces));
    geometry.Vertices = NewRecords<BSPVertex>(size_t(corners));
    geometry.Indices = NewRecords<uint32_t>(size_t(indices));
    level.Faces = geometry.Faces;
    level.Vertices = geometry.Vertices;
    level.Indices = geometry.Indices;
    if (!level.Faces || !level.Vertices || !level.Indices)
        return outOfMemory(level);
    std::vector<D3DXVECTOR3> scratch;
    forEachRecord(lumps.Faces, 20,
                  [&](d3dx::ByteReader& r) { appendFace(from, readFace(r), geometry, scratch); });
    if (geometry.DamagedFaces)
        AddLog("BSP SYSTEM : BSPSystem_Load : %s : faces referring outside their tables, left "
               "empty : %d",
               level.Path, geometry.DamagedFaces);
    level.FaceCount = geometry.FaceCount;
    level.TotalVertices = geometry.VertexCount;
    level.TotalIndices = geometry.IndexCount;
    level.IndexFormat = level.TotalVertices > 65535 ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
    for (int32_t i = 0; i < level.FaceCount; ++i) {
        level.Faces[i].Vertices = level.Vertices + level.Faces[i].FirstVertex;
        level.Faces[i].Indices = level.Indices + level.Faces[i].FirstIndex;
    }
    return true;
}

// The marked faces that name a face, widened, once for all leaves: a leaf's faces are its run
// of them. where[i] is the place of the file's mark i among those kept.
bool readMarks(BSPLevel& level, const BSPLumps& lumps, std::vector<int32_t>& where) {
    const size_t count = lumps.MarkSurfaces.size() / 2;
    where.assign(count + 1, 0);
    level.Marks = NewRecords<int32_t>(count);
    if (!level.Marks)
        return outOfMemory(level);
    int32_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        where[i] = kept;
        const uint16_t face =
            uint16_t(lumps.MarkSurfaces[2 * i] | lumps.MarkSurfaces[2 * i + 1] << 8);
        if (face < level.FaceCount)
            level.Marks[kept++] = face;
    }
    where[count] = kept;
    level.MarkCount = kept;
    return true;
}

bool readLeaves(BSPLevel& level, const BSPLumps& lumps) {
    std::vector<int32_t> where;
    if (!readMarks(level, lumps, where))
        return false;
    const size_t marks = where.size() - 1;
    level.Leaves = NewRecords<BSPLeaf>(lumps.Leaves.size() / 28);
    if (!level.Leaves)
        return outOfMemory(level);
    forEachRecord(lumps.Leaves, 28, [&](d3dx::ByteReader& r) {
        BSPLeaf& leaf = level.Leaves[level.LeafCount++];
        r.i32(); // contents
        leaf.VisibilityOffset = r.i32();
        for (float& f : leaf.Minimum)
            f = float(r.i16());
        for (float& f : leaf.Maximum)
            f = float(r.i16());
        const size_t firstMark = r.u16(), markCount = r.u16();
        // Marks past their lump are not read.
        const size_t begin = std::min(firstMark, marks),
                     end = std::min(firstMark + markCount, marks);
        leaf.FirstMark = where[begin];
        leaf.FaceCount = where[end] - where[begin];
        leaf.Faces = level.Marks + leaf.FirstMark;
        const D3DXVECTOR3 minimum(leaf.Minimum[0], leaf.Minimum[1], leaf.Minimum[2]);
        const D3DXVECTOR3 maximum(leaf.Maximum[0], leaf.Maximum[1], leaf.Maximum[2]);
        leaf.Centre = (minimum + maximum) / 2;
        const D3DXVECTOR3 half = leaf.Centre - minimum;
        leaf.Radius = D3DXVec3Length(&half);
        leaf.Centre.x = -leaf.Centre.x;
    });
    return true;
}

bool readTrees(BSPLevel& level, const BSPLumps& lumps) {
    level.Models = NewRecords<BSPModel>(lumps.Models.size() / 64);
    level.Nodes = NewRecords<BSPNode>(lumps.Nodes.size() / 24);
    level.Planes = NewRecords<BSPPlane>(lumps.Planes.size() / 20);
    if (!level.Models || !level.Nodes || !level.Planes)
        return outOfMemory(level);
    forEachRecord(lumps.Models, 64, [&](d3dx::ByteReader& r) {
        D3DXVECTOR3 minimum, maximum;
        minimum.x = single(r), minimum.y = single(r), minimum.z = single(r);
        maximum.x = single(r), maximum.y = single(r), maximum.z = single(r);
        r.skip(12); // origin
        BSPModel& model = level.Models[level.ModelCount];
        model.Centre = (minimum + maximum) / 2;
        const D3DXVECTOR3 half = maximum - model.Centre;
        model.Radius = D3DXVec3Length(&half);
        model.Number = level.ModelCount++;
        model.HeadNode = r.i32();
        r.skip(12); // the other hulls' head nodes
        model.VisibleLeaves = r.i32();
        model.FirstFace = r.i32();
        model.FaceCount = r.i32();
    });
    forEachRecord(lumps.Nodes, 24, [&](d3dx::ByteReader& r) {
        BSPNode& node = level.Nodes[level.NodeCount++];
        node.Plane = r.i32();
        node.Front = r.i16();
        node.Back = r.i16();
    });
    forEachRecord(lumps.Planes, 20, [&](d3dx::ByteReader& r) {
        BSPPlane& plane = level.Planes[level.PlaneCount++];
        plane.NormalX = single(r), plane.NormalY = single(r), plane.NormalZ = single(r);
        plane.Distance = single(r);
    });
    return true;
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
    level.TextureCount = int32_t(textures.size());
    const FaceSources sources = readFaceSources(lumps, std::move(textures));
    level.FileVertexCount = int32_t(sources.Positions.size());
    level.EdgeCount = int32_t(sources.Edges.size());
    LevelGeometry geometry;
    if (!readFaces(level, lumps, sources, geometry) || !readTrees(level, lumps))
        return false;
    level.Visibility = ownedCopy(lumps.Visibility);
    level.VisibilityBytes = int32_t(lumps.Visibility.size());
    level.EntityText = reinterpret_cast<char*>(ownedCopy(lumps.Entities));
    level.EntityTextLength = int32_t(lumps.Entities.size());
    if (!level.Visibility || !level.EntityText)
        return outOfMemory(level);
    if (!readLeaves(level, lumps))
        return false;
    level.VisibleLeaves = NewRecords<int32_t>(size_t(level.LeafCount));
    level.FaceVisible = NewRecords<uint8_t>(size_t(level.FaceCount));
    if (!level.VisibleLeaves || !level.FaceVisible || !PrepareFrameWork(level))
        return outOfMemory(level);
    return true;
}

bool CreateLevelBuffers(BSPLevel& level) {
    if (level.TotalVertices == 0 || level.TotalIndices == 0)
        return true; // nothing to draw, nothing to hold
    IDirect3DDevice8* device = CurrentDevice();
    const uint64_t indexSize = level.IndexFormat == D3DFMT_INDEX32 ? 4 : 2;
    const uint64_t vertexBytes = uint64_t(level.TotalVertices) * sizeof(BSPVertex);
    const uint64_t indexBytes = uint64_t(level.TotalIndices) * indexSize;
    // The layer takes 32-bit sizes: a larger buffer is one it cannot make.
    HRESULT hr =
        !device ? D3DERR_INVALIDCALL
        : vertexBytes > UINT32_MAX
            ? E_OUTOFMEMORY
            : device->CreateVertexBuffer(UINT(vertexBytes), D3DUSAGE_WRITEONLY, kBSPVertexFvf,
                                         D3DPOOL_MANAGED, &level.VertexBuffer);
    if (FAILED(hr)) {
        AddLog("BSP SYSTEM 2 : Couldn't create the vertex buffer used for the entire bsp. "
               "DirectX error : %d",
               int(hr));
        return false;
    }
    hr = indexBytes > UINT32_MAX
             ? E_OUTOFMEMORY
             : device->CreateIndexBuffer(UINT(indexBytes), D3DUSAGE_WRITEONLY, level.IndexFormat,
                                         D3DPOOL_MANAGED, &level.IndexBuffer);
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
    std::memcpy(data, level.Vertices, size_t(vertexBytes));
    level.VertexBuffer->Unlock();
    hr = level.IndexBuffer->Lock(0, 0, &data, 0);
    if (FAILED(hr)) {
        AddLog("BSP SYSTEM 2 : Couldn't lock the indices buffer. DirectX error : %d", int(hr));
        return false;
    }
    if (indexSize == 4) {
        std::memcpy(data, level.Indices, size_t(indexBytes));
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
