#pragma once

// Shadow volumes: stencil shadows of meshes.
//   ShadowVolumes.cpp  the volume table, the edge list with neighbours, the silhouette
//   ShadowRendering.cpp the shared dynamic buffer, the queue, the two-pass stencil drawing
//                       and the darkening quad
#include "device/Export.h"

#include "D3DXMath.h"
#include "D3DXMesh.h"
#include "device/Tables.h"

#include <cstdint>

// One edge of one triangle, in the triangle's winding order.
struct ShadowEdge {
    int32_t EdgeIndex;
    uint16_t From, To;
    // The edge of the other triangle joining the same two vertices, as its place in Edges;
    // -1 (the shared "no neighbour", never marked) for an open edge. An index, not a
    // pointer: records move when the table grows.
    int32_t Neighbour;
    int32_t Marked; // 1 for a silhouette edge during the silhouette search
};

struct ShadowVolumeSlot {
    int32_t Used; // created
    D3DXVECTOR3 Centre;
    float Radius;
    D3DXVECTOR3 BoxMin, BoxMax;
    ShadowEdge* Edges; // three per triangle, in triangle order
    int32_t EdgeCount;
    int32_t Index;
    D3DXPLANE* FacePlanes; // not normalised
    IDirect3DVertexBuffer8* VertexBuffer; // held while the volume lives (buffer initialiser)
    IDirect3DIndexBuffer8* IndexBuffer;
    uint16_t* Indices;
    D3DXVECTOR3* Positions;
    D3DXVECTOR3* Extruded; // point light: each position pushed away from the light
    D3DXVECTOR3* Output;   // caps, then silhouette quads; six positions per index
    int32_t VertexCount;
    int32_t IndexCount;
    int32_t ShadowMode; // stored for the engine core, read by nothing
    D3DXVECTOR3 LightDirection;
    D3DXVECTOR3 LightPosition;
    int32_t Directional;
    int32_t CapVertexCount;
    int32_t QuadVertexCount;
};

QX_EXPORT int32_t ShadowVolume_Create(int32_t index);
QX_EXPORT int32_t ShadowVolume_SetShadowParameters(uint32_t colour, float extrusion);
QX_EXPORT int32_t ShadowVolume_SetShadowMode(int32_t index, int32_t mode);
QX_EXPORT int32_t ShadowVolume_InitShadowFromMesh(int32_t index, ID3DXMesh** mesh);
QX_EXPORT int32_t ShadowVolume_InitShadowFromBuffers(int32_t index, IDirect3DVertexBuffer8** vertexBuffer,
                                                     int32_t stride, IDirect3DIndexBuffer8** indexBuffer,
                                                     int32_t hasNormals);
QX_EXPORT int32_t ShadowVolume_InitShadowFromPointers(int32_t index, const void* vertices, int32_t stride,
                                                      int32_t vertexCount, const uint16_t* indices,
                                                      int32_t indexCount, int32_t hasNormals);
QX_EXPORT int32_t ShadowVolume_BuildEdgesList(int32_t index);
QX_EXPORT int32_t ShadowVolume_MakeEdges(int32_t index);
QX_EXPORT int32_t ShadowVolume_AddToRenderList(const D3DXMATRIX* world, int32_t index, int32_t recompute,
                                               int32_t directional, const D3DXVECTOR3* light,
                                               const D3DXVECTOR3* scale);
QX_EXPORT int32_t ShadowVolume_AllocVolumes(int32_t quads);
QX_EXPORT int32_t ShadowVolume_LostAll();
QX_EXPORT int32_t ShadowVolume_SilhouettePrepare();
QX_EXPORT int32_t ShadowVolume_SilhouetteLockBuffer();
QX_EXPORT int32_t ShadowVolume_SilhouetteUnlockRender();
QX_EXPORT int32_t ShadowVolume_RenderAlphaBlendedTri();
QX_EXPORT int32_t ShadowVolume_ResetAll();
QX_EXPORT int32_t ShadowVolume_Free(int32_t index);
QX_EXPORT int32_t ShadowVolume_FreeAll();

namespace qx {

constexpr int32_t kMaxShadowVolumes = 4096;
// Silhouette quads of one batch; 16-bit indices reach 16384 quads, larger batches draw in parts.
constexpr int32_t kMaxShadowQuads = 1 << 20;
constexpr int32_t kQuadsPerIndexRun = 16384;

struct ShadowQueueEntry {
    int32_t Volume;
    int32_t BaseVertex;
    int32_t QuadTriangles;
    int32_t CapTriangles;
    D3DXMATRIX World;
    int32_t CapBaseVertex;
};

struct ShadowSettings {
    uint32_t ShadowColour = 0x80000000u;
    float ShadowExtrusion = 100.0f;
    float ExtrusionInUse = 100.0f;
};

extern Table<ShadowVolumeSlot> TheShadowVolumes;
extern ShadowSettings TheShadowSettings;

// The record of a volume an export may use (created and in range), else null with a log line.
ShadowVolumeSlot* ShadowVolumeFor(int32_t index, const char* exportName);

// Edges with neighbours, pairing each new edge with the first earlier edge on the same two
// vertices, found through a hash of the vertex pair.
void BuildShadowEdges(ShadowVolumeSlot& volume);

} // namespace qx
