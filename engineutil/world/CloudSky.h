#pragma once

// Cloud sky family: scrolling cloud layers on a half-sphere dome around the camera
// (CloudSky.cpp).
#include "SkyMesh.h"

#include "device/Export.h"

#include "D3D8.h"
#include "D3DXMath.h"

#include <cstdint>

struct CloudVertex {
    float X, Y, Z;
    float U, V;
};
constexpr DWORD kCloudVertexFvf = D3DFVF_XYZ | D3DFVF_TEX1; // 0x102

struct CloudLayer {
    IDirect3DTexture8* Texture; // the engine core's; no reference taken
    float Scale;
    uint8_t AlphaReference;
    DWORD SourceBlend;
    DWORD DestinationBlend;
    D3DXMATRIX World;
    float TextureScaleU, TextureScaleV;
    float TextureOffsetU, TextureOffsetV;
    float OffsetSpeedU, OffsetSpeedV;
    D3DMATERIAL8 Material;
    D3DXMATRIX TextureMatrix;
};

QX_EXPORT int32_t CloudSky_Init(int32_t layers, int32_t tessellation);
QX_EXPORT int32_t CloudSky_SetColor(int32_t layer, float r, float g, float b, float a);
QX_EXPORT int32_t CloudSky_SetParam(int32_t layer, float scale, int32_t sourceBlend,
                                    int32_t destinationBlend, IDirect3DTexture8** texture);
QX_EXPORT int32_t CloudSky_Update(float elapsed);
QX_EXPORT int32_t CloudSky_Render();
QX_EXPORT int32_t CloudSky_Destroy();
QX_EXPORT int32_t CloudSky_MorphTo(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                   int32_t);

namespace qx {

// The layers in drawing order and the dome they are drawn on.
int32_t CloudLayerCount();
const CloudLayer* CloudLayerAt(int32_t index);
const SkyMesh& CloudDome();

// ReleaseAll's step: the dome is a device object and goes with the other tables.
void ReleaseCloudDome();

} // namespace qx
