#pragma once

// The indexed meshes the sky draws (sky sphere, cloud dome): one managed vertex buffer and
// one 16-bit index buffer, a triangle list (SkyMesh.cpp).
#include "D3D8.h"

#include <cstdint>

namespace qx {

struct SkyMesh {
    IDirect3DVertexBuffer8* Vertices = nullptr;
    IDirect3DIndexBuffer8* Indices = nullptr;
    int32_t VertexCount = 0;
    int32_t FaceCount = 0;
};

// Creates the two buffers on the current device; the counts are set once both are filled.
HRESULT CreateSkyMesh(SkyMesh& mesh, int32_t vertices, int32_t faces, UINT stride, DWORD fvf);
void ReleaseSkyMesh(SkyMesh& mesh);
// Draws a complete mesh; an absent or unfilled one draws nothing.
void DrawSkyMesh(IDirect3DDevice8* device, const SkyMesh& mesh, UINT stride, DWORD fvf);

} // namespace qx
