/*
 * Keeps a table of shadow volumes and works out the silhouette each casts for a given light. A
 * slot is created by index, then an initialiser checks and copies the geometry and
 * BuildShadowEdges derives face planes and edge neighbours from it. MakeEdges turns these and the
 * light stored in the slot into caps and side quads in Output, which ShadowRendering.cpp copies to
 * its buffer. The light must be in model space and set before MakeEdges. Each slot owns its arrays
 * until it is initialised again or freed.
 */
#include "ShadowVolumes.h"

#include "device/QxDevice.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace qx {

// Growing the table can move the records, so a slot pointer must not be kept across
// ShadowVolume_Create.
Table<ShadowVolumeSlot> TheShadowVolumes;
ShadowSettings TheShadowSettings;

namespace {

// Volumes use 16-bit indices, so a volume has at most 65536 vertices; the index count is
// capped to keep the per-index output (72 bytes) within reason.
constexpr int64_t kMaxShadowVertices = 65536;
// At the cap, Output takes 3000000 * 72 = 216000000 bytes.
constexpr int64_t kMaxShadowIndices = 3 * 1000000;

// Asks for at least one element, so that null means only that memory ran out.
template <class T> T* zeroed(size_t count) {
    return static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
}

// Leaves the pointers in the record as they were: the caller must overwrite the record or drop the
// table straight after, or the arrays would be freed twice.
void freeArrays(ShadowVolumeSlot& v) {
    std::free(v.Edges);
    std::free(v.FacePlanes);
    std::free(v.Indices);
    std::free(v.Positions);
    std::free(v.Extruded);
    std::free(v.Output);
    if (v.VertexBuffer)
        v.VertexBuffer->Release();
    if (v.IndexBuffer)
        v.IndexBuffer->Release();
}

// Empties a record, keeping it created under its index.
void clearVolume(ShadowVolumeSlot& v) {
    freeArrays(v);
    // Saved before the reset below wipes it. The reset also clears the light, the bounds and
    // ShadowMode, so a mode set before an initialiser is lost.
    int32_t index = v.Index;
    v = ShadowVolumeSlot{};
    v.Used = 1;
    v.Index = index;
}

// Copies the geometry of a volume from memory after checking it: a stride that holds a
// position, 16-bit indices that name existing vertices, counts within the caps.
bool initFromMemory(ShadowVolumeSlot& v, const uint8_t* vertices, int64_t stride, int64_t vertexCount,
                    const uint16_t* indices, int64_t indexCount, const char* exportName) {
    if (!vertices || !indices || stride < 12 || vertexCount <= 0 || vertexCount > kMaxShadowVertices ||
        indexCount < 3 || indexCount > kMaxShadowIndices) {
        AddLog("SHADOW VOLUME : %s refused: stride %lld, %lld vertices, %lld indices", exportName,
               (long long)stride, (long long)vertexCount, (long long)indexCount);
        return false;
    }
    // Drops an unfinished last triangle: 100 indices become 99.
    indexCount -= indexCount % 3;
    // Checked once here because the edge and silhouette loops index Positions and Extruded without
    // a test.
    for (int64_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) {
            AddLog("SHADOW VOLUME : %s refused: index %d names no vertex of %lld", exportName, int(indices[i]),
                   (long long)vertexCount);
            return false;
        }
    // Only after every check, so refused input leaves the previous volume whole; running out of
    // memory below leaves it empty.
    clearVolume(v);
    v.VertexCount = int32_t(vertexCount);
    v.IndexCount = int32_t(indexCount);
    v.Indices = zeroed<uint16_t>(size_t(indexCount));
    v.Positions = zeroed<D3DXVECTOR3>(size_t(vertexCount));
    v.Extruded = zeroed<D3DXVECTOR3>(size_t(vertexCount));
    // Worst case for one triangle: 6 cap positions and three quads of 4, 18 in all, which is 6 for
    // each of its 3 indices.
    v.Output = zeroed<D3DXVECTOR3>(size_t(indexCount) * 6);
    if (!v.Indices || !v.Positions || !v.Extruded || !v.Output) {
        clearVolume(v);
        AddLog("SHADOW VOLUME : %s refused: out of memory", exportName);
        return false;
    }
    std::memcpy(v.Indices, indices, size_t(indexCount) * 2);
    // The position is taken from the first 12 bytes of each vertex; the rest of the stride is
    // skipped.
    for (int64_t i = 0; i < vertexCount; ++i)
        std::memcpy(&v.Positions[i], vertices + i * stride, 12);
    return true;
}

void computeBounds(ShadowVolumeSlot& v) {
    D3DXComputeBoundingBox(v.Positions, DWORD(v.VertexCount), sizeof(D3DXVECTOR3), &v.BoxMin, &v.BoxMax);
    D3DXComputeBoundingSphere(v.Positions, DWORD(v.VertexCount), sizeof(D3DXVECTOR3), &v.Centre, &v.Radius);
}

D3DXVECTOR3 minus(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

D3DXVECTOR3 plusScaled(const D3DXVECTOR3& p, float e, const D3DXVECTOR3& d) {
    return {p.x + e * d.x, p.y + e * d.y, p.z + e * d.z};
}

// Only the sign matters, so the planes need no unit normals. For a plane facing +z through the
// origin, a light at z = 5 gives 5 > 0 and a direction of (0, 0, -1) gives -1 < 0: both lit. A
// face seen edge-on gives 0 and is unlit, as is a triangle without area.
bool lit(const ShadowVolumeSlot& v, const D3DXPLANE& plane) {
    if (v.Directional) {
        const D3DXVECTOR3& l = v.LightDirection;
        return plane.a * l.x + plane.b * l.y + plane.c * l.z < 0;
    }
    const D3DXVECTOR3& l = v.LightPosition;
    return plane.a * l.x + plane.b * l.y + plane.c * l.z + plane.d > 0;
}

} // namespace

ShadowVolumeSlot* ShadowVolumeFor(int32_t index, const char* exportName) {
    ShadowVolumeSlot* v = TheShadowVolumes.InUse(index);
    if (!v)
        AddLog("SHADOW VOLUME : %s: no volume %d", exportName, index);
    return v;
}

void BuildShadowEdges(ShadowVolumeSlot& v) {
    int32_t triangles = v.IndexCount / 3;
    std::free(v.FacePlanes);
    std::free(v.Edges);
    v.FacePlanes = zeroed<D3DXPLANE>(size_t(triangles));
    v.Edges = zeroed<ShadowEdge>(size_t(triangles) * 3);
    // Stays 0 if an allocation fails, so MakeEdges then finds no triangles and yields an empty
    // silhouette.
    v.EdgeCount = 0;
    if (!v.FacePlanes || !v.Edges)
        return;
    // The first edge made on each vertex pair, whichever way round.
    std::unordered_map<uint32_t, int32_t> firstOnPair;
    firstOnPair.reserve(size_t(triangles) * 2);
    for (int32_t f = 0; f < triangles; ++f) {
        const uint16_t* i = v.Indices + 3 * f;
        const D3DXVECTOR3 &p0 = v.Positions[i[0]], &p1 = v.Positions[i[1]], &p2 = v.Positions[i[2]];
        D3DXVECTOR3 e1 = minus(p1, p0), e2 = minus(p2, p0), n;
        D3DXVec3Cross(&n, &e1, &e2);
        // The cross product follows the winding and gives the side the face looks to; the last
        // term makes the plane pass through p0.
        v.FacePlanes[f] = {n.x, n.y, n.z, -(n.x * p0.x + n.y * p0.y + n.z * p0.z)};
        for (int k = 0; k < 3; ++k) {
            int32_t e = 3 * f + k;
            ShadowEdge& edge = v.Edges[e];
            // The third edge wraps round to the first corner.
            edge = {e, i[k], i[(k + 1) % 3], -1, 0};
            // Ordering the pair gives both directions one key: 3 to 7 and 7 to 3 both become 3 *
            // 65536 + 7 = 196615. Neighbouring triangles of like winding run their common edge in
            // opposite directions.
            uint32_t lo = std::min(edge.From, edge.To), hi = std::max(edge.From, edge.To);
            auto [at, isNew] = firstOnPair.emplace(lo << 16 | hi, e);
            // With more than two edges on a pair, the later ones all name the first, and the first
            // names the latest: edges 2, 9 and 14 give 9 to 2, 14 to 2 and 2 to 14.
            if (!isNew) {
                edge.Neighbour = at->second;
                v.Edges[at->second].Neighbour = e;
            }
        }
    }
    v.EdgeCount = 3 * triangles;
}

} // namespace qx

using namespace qx;

// Returns the number of slots in the table, not the index. Creating an index already in use keeps
// its geometry.
QX_EXPORT int32_t ShadowVolume_Create(int32_t index) {
    if (index < 0 || index >= kMaxShadowVolumes) {
        AddLog("SHADOW VOLUME : ShadowVolume_Create refused index %d (0 to %d)", index, kMaxShadowVolumes - 1);
        return TheShadowVolumes.Count;
    }
    // Grows just far enough to reach the index: with 4 slots, index 9 asks for 6 more.
    if (index >= TheShadowVolumes.Count && !TheShadowVolumes.Grow(index + 1 - TheShadowVolumes.Count))
        return TheShadowVolumes.Count;
    TheShadowVolumes.Records[index].Used = 1;
    TheShadowVolumes.Records[index].Index = index;
    return TheShadowVolumes.Count;
}

// The colour is read when the darkening box is drawn; the extrusion is taken into use when
// AddToRenderList next recomputes for a directional light.
QX_EXPORT int32_t ShadowVolume_SetShadowParameters(uint32_t colour, float extrusion) {
    TheShadowSettings.ShadowColour = colour;
    TheShadowSettings.ShadowExtrusion = extrusion;
    return 1;
}

QX_EXPORT int32_t ShadowVolume_SetShadowMode(int32_t index, int32_t mode) {
    ShadowVolumeSlot* v = ShadowVolumeFor(index, "ShadowVolume_SetShadowMode");
    if (!v)
        return 0;
    v->ShadowMode = mode;
    return 1;
}

QX_EXPORT int32_t ShadowVolume_InitShadowFromMesh(int32_t index, ID3DXMesh** mesh) {
    if (!mesh || !*mesh) {
        AddLog("SHADOW VOLUME : Null mesh");
        return 0;
    }
    ShadowVolumeSlot* v = ShadowVolumeFor(index, "ShadowVolume_InitShadowFromMesh");
    if (!v)
        return 0;
    ID3DXMesh* m = *mesh;
    // The indices are read as 16-bit values below, which would split each 32-bit index in two.
    if (m->GetOptions() & D3DXMESH_32BIT) {
        AddLog("SHADOW VOLUME : ShadowVolume_InitShadowFromMesh refused: the mesh has 32-bit indices");
        return 0;
    }
    BYTE *vertices = nullptr, *indices = nullptr;
    bool ok = SUCCEEDED(m->LockVertexBuffer(D3DLOCK_READONLY, &vertices));
    // The second lock is tried even if the first failed; the unlocks below go by which pointer was
    // filled in, so each lock taken is given back.
    ok = SUCCEEDED(m->LockIndexBuffer(D3DLOCK_READONLY, &indices)) && ok;
    ok = ok && initFromMemory(*v, vertices, D3DXGetFVFVertexSize(m->GetFVF()), m->GetNumVertices(),
                              reinterpret_cast<const uint16_t*>(indices), int64_t(m->GetNumFaces()) * 3,
                              "ShadowVolume_InitShadowFromMesh");
    if (vertices)
        m->UnlockVertexBuffer();
    if (indices)
        m->UnlockIndexBuffer();
    if (!ok)
        return 0;
    computeBounds(*v);
    BuildShadowEdges(*v);
    return 1;
}

QX_EXPORT int32_t ShadowVolume_InitShadowFromBuffers(int32_t index, IDirect3DVertexBuffer8** vertexBuffer,
                                                     int32_t stride, IDirect3DIndexBuffer8** indexBuffer,
                                                     int32_t) {
    ShadowVolumeSlot* v = ShadowVolumeFor(index, "ShadowVolume_InitShadowFromBuffers");
    if (!v)
        return 0;
    IDirect3DVertexBuffer8* vb = vertexBuffer ? *vertexBuffer : nullptr;
    IDirect3DIndexBuffer8* ib = indexBuffer ? *indexBuffer : nullptr;
    D3DVERTEXBUFFER_DESC vd{};
    D3DINDEXBUFFER_DESC id{};
    // Refusing short strides here also keeps zero out of the division that counts the vertices.
    if (!vb || !ib || FAILED(vb->GetDesc(&vd)) || FAILED(ib->GetDesc(&id)) || id.Format != D3DFMT_INDEX16 ||
        stride < 12) {
        AddLog("SHADOW VOLUME : ShadowVolume_InitShadowFromBuffers refused: it needs both buffers, 16-bit "
               "indices and a stride of at least 12 bytes");
        return 0;
    }
    BYTE *vertices = nullptr, *indices = nullptr;
    bool ok = SUCCEEDED(vb->Lock(0, 0, &vertices, D3DLOCK_READONLY));
    ok = SUCCEEDED(ib->Lock(0, 0, &indices, D3DLOCK_READONLY)) && ok;
    // The whole buffers are taken, with a partial last vertex left out: 1000 bytes at a stride of
    // 32 give 31 vertices.
    ok = ok && initFromMemory(*v, vertices, stride, vd.Size / uint32_t(stride),
                              reinterpret_cast<const uint16_t*>(indices), id.Size / 2,
                              "ShadowVolume_InitShadowFromBuffers");
    if (vertices)
        vb->Unlock();
    if (indices)
        ib->Unlock();
    if (!ok)
        return 0;
    // Stored only now because initFromMemory clears the slot, which releases the buffers held
    // before and would wipe these pointers. freeArrays gives the references back.
    vb->AddRef();
    ib->AddRef();
    v->VertexBuffer = vb;
    v->IndexBuffer = ib;
    computeBounds(*v);
    BuildShadowEdges(*v);
    return 1;
}

// The data is copied, so the caller may free it on return. The bounding box and sphere are not
// computed on this path and stay zero.
QX_EXPORT int32_t ShadowVolume_InitShadowFromPointers(int32_t index, const void* vertices, int32_t stride,
                                                      int32_t vertexCount, const uint16_t* indices,
                                                      int32_t indexCount, int32_t) {
    ShadowVolumeSlot* v = ShadowVolumeFor(index, "ShadowVolume_InitShadowFromPointers");
    if (!v || !initFromMemory(*v, static_cast<const uint8_t*>(vertices), stride, vertexCount, indices, indexCount,
                              "ShadowVolume_InitShadowFromPointers"))
        return 0;
    BuildShadowEdges(*v);
    return 1;
}

QX_EXPORT int32_t ShadowVolume_BuildEdgesList(int32_t index) {
    ShadowVolumeSlot* v = ShadowVolumeFor(index, "ShadowVolume_BuildEdgesList");
    if (!v)
        return 0;
    BuildShadowEdges(*v);
    return 1;
}

QX_EXPORT int32_t ShadowVolume_MakeEdges(int32_t index) {
    ShadowVolumeSlot* v = ShadowVolumeFor(index, "ShadowVolume_MakeEdges");
    if (!v)
        return 0;
    // Reset before the early return, so a volume without edges is queued with nothing to draw
    // instead of its last silhouette.
    v->CapVertexCount = 0;
    v->QuadVertexCount = 0;
    if (!v->Edges || !v->Output)
        return 1;
    for (int32_t e = 0; e < v->EdgeCount; ++e)
        v->Edges[e].Marked = 0;
    float extrusion = TheShadowSettings.ExtrusionInUse;
    // A point light pushes each vertex in its own direction, so the result is worked out once per
    // vertex and shared by the triangles using it. A directional light has one direction, and its
    // offset is added on demand.
    if (!v->Directional)
        for (int32_t i = 0; i < v->VertexCount; ++i) {
            D3DXVECTOR3 away = minus(v->Positions[i], v->LightPosition);
            D3DXVec3Normalize(&away, &away);
            v->Extruded[i] = plusScaled(v->Positions[i], extrusion, away);
        }
    auto extruded = [&](uint16_t i) {
        return v->Directional ? plusScaled(v->Positions[i], extrusion, v->LightDirection) : v->Extruded[i];
    };
    D3DXVECTOR3* out = v->Output;
    int32_t triangles = v->EdgeCount / 3;
    for (int32_t f = 0; f < triangles; ++f) {
        if (!lit(*v, v->FacePlanes[f]))
            continue;
        for (int k = 0; k < 3; ++k) {
            ShadowEdge& edge = v->Edges[3 * f + k];
            // Two lit triangles cancel their common edge: the first marks its copy, the second
            // finds that mark, clears it and leaves its own at 0. If the other triangle is unlit,
            // or there is none, the mark stays and the edge is part of the silhouette.
            if (edge.Neighbour >= 0 && v->Edges[edge.Neighbour].Marked == 1)
                v->Edges[edge.Neighbour].Marked = 0;
            else
                edge.Marked = 1;
        }
        const uint16_t* i = v->Indices + 3 * f;
        // The near cap is the triangle itself; the far one is pushed away and wound in reverse so
        // that it faces outwards. Z-fail counting needs the volume closed at both ends.
        D3DXVECTOR3 cap[6] = {v->Positions[i[0]], v->Positions[i[1]], v->Positions[i[2]],
                              extruded(i[2]), extruded(i[1]), extruded(i[0])};
        std::memcpy(out + v->CapVertexCount, cap, sizeof cap);
        v->CapVertexCount += 6;
    }
    if (v->CapVertexCount == 0)
        return 1;
    // Quads follow the caps; at most three per lit triangle, so Output holds them.
    D3DXVECTOR3* quads = out + v->CapVertexCount;
    for (int32_t e = 0; e < v->EdgeCount; ++e) {
        const ShadowEdge& edge = v->Edges[e];
        if (edge.Marked != 1)
            continue;
        // This order fits the index pattern 2, 1, 0, 1, 2, 3 of the shared index buffer: the edge
        // at 0 and 1, its extruded copy at 2 and 3. Changing one means changing the other.
        D3DXVECTOR3 quad[4] = {v->Positions[edge.From], v->Positions[edge.To], extruded(edge.From),
                               extruded(edge.To)};
        std::memcpy(quads + v->QuadVertexCount, quad, sizeof quad);
        v->QuadVertexCount += 4;
    }
    return 1;
}

// The slot stays created, so it can be initialised again without ShadowVolume_Create.
QX_EXPORT int32_t ShadowVolume_Free(int32_t index) {
    ShadowVolumeSlot* v = ShadowVolumeFor(index, "ShadowVolume_Free");
    if (v)
        clearVolume(*v);
    return 0;
}

QX_EXPORT int32_t ShadowVolume_FreeAll() {
    // The arrays go first, since the records about to be dropped hold the pointers to them.
    for (int32_t i = 0; i < TheShadowVolumes.Count; ++i)
        freeArrays(TheShadowVolumes.Records[i]);
    TheShadowVolumes.Free();
    return 0;
}
