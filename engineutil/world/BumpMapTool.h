#pragma once

// The bump-map tool (BumpMapTool.cpp): buffers with a tangent frame per vertex made from a
// D3DX mesh, per-vertex DOT3 light colours in software, and normal maps from height
// textures. It keeps nothing: buffers and textures belong to the caller.
#include "device/Export.h"

#include "D3D8.h"
#include "D3DXMath.h"
#include "D3DXMesh.h"

#include <cstdint>

struct BumpMeshVertex {
    float X, Y, Z;
    float NX, NY, NZ;
    float Zero[3];
    float U, V;
    float U2, V2;
    float TX, TY, TZ;
    float BX, BY, BZ;
    float CX, CY, CZ; // tangent x binormal, on the normal's side
};
static_assert(sizeof(BumpMeshVertex) == 88);

struct Dot3Vertex {
    float X, Y, Z, W;
    float R, G, B, A;
    float U, V;
    float U2, V2;
};

QX_EXPORT int32_t BumpMapTool_GenerateBufferFromMesh(ID3DXMesh** mesh,
                                                     IDirect3DVertexBuffer8** vertexBuffer,
                                                     IDirect3DIndexBuffer8** indexBuffer);
QX_EXPORT int32_t BumpMapTool_PseudoVSDOT3(const BumpMeshVertex* source, Dot3Vertex* destination,
                                           const D3DXMATRIX* frame, const D3DXMATRIX* position,
                                           D3DXVECTOR3* light, int32_t count);
// Writes the normals into the height texture itself, which must hold 32-bit texels.
QX_EXPORT int32_t BumpMapTool_GenerateNormalMap(IDirect3DTexture8** height,
                                                IDirect3DTexture8** unused);
QX_EXPORT int32_t BumpMapTool_GenerateNormalMap2(IDirect3DTexture8** source,
                                                 IDirect3DTexture8** destination);
