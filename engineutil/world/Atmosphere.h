#pragma once

// Atmosphere family: sky box, sky sphere, sun billboard, lens flares and the device fog
// (Atmosphere.cpp). One state for the process; the drawing goes through the current device.
#include "SkyMesh.h"

#include "device/Export.h"

#include "D3D8.h"
#include "D3DXMath.h"

#include <cstdint>

struct DiffuseVertex {
    float X, Y, Z;
    uint32_t Diffuse;
    float U, V;
};
constexpr DWORD kDiffuseVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 0x142

struct NormalVertex {
    float X, Y, Z;
    float NX, NY, NZ;
    float U, V;
};
constexpr DWORD kNormalVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1; // 0x112

struct LensFlare {
    DiffuseVertex Quad[4];
    int32_t Texture; // 0: none
    float Size;
    float Distance;
};

QX_EXPORT int32_t Atmosphere_Initialize();
QX_EXPORT int32_t Atmosphere_UnloadAll();
QX_EXPORT int32_t Atmosphere_CreateSkyBox(float distance);
QX_EXPORT int32_t Atmosphere_CreateSkySphere(int32_t rings, int32_t segments, float radius);
QX_EXPORT int32_t Atmosphere_InitSun();
QX_EXPORT int32_t Atmosphere_SkyBoxSetDistance(float distance);
QX_EXPORT int32_t Atmosphere_SkyBoxGetDistance(float* distance);
QX_EXPORT int32_t Atmosphere_SkyBoxSetColor(float r, float g, float b, float a);
QX_EXPORT int32_t Atmosphere_SkyBoxGetColor(float* r, float* g, float* b, float* a);
QX_EXPORT int32_t Atmosphere_SkyBoxSetTexture(int32_t t1, int32_t t2, int32_t t3, int32_t t4,
                                              int32_t t5, int32_t t6);
QX_EXPORT int32_t Atmosphere_SkyBoxEnable(int32_t flag);
QX_EXPORT int32_t Atmosphere_SkySphereEnable(int32_t flag);
QX_EXPORT int32_t Atmosphere_SkyBoxSetRotation(float x, float y, float z);
QX_EXPORT int32_t Atmosphere_SkySphereSetRotation(float x, float y, float z);
QX_EXPORT int32_t Atmosphere_SkyBoxGetRotation(float* x, float* y, float* z);
QX_EXPORT int32_t Atmosphere_SkySphereGetRotation(float* x, float* y, float* z);
QX_EXPORT int32_t Atmosphere_SkySphereSetColor(float r, float g, float b, float a);
QX_EXPORT int32_t Atmosphere_SkySphereGetColor(float* r, float* g, float* b, float* a);
QX_EXPORT int32_t Atmosphere_SkySphereSetTexture(int32_t id);
QX_EXPORT int32_t Atmosphere_SkySphereGetTexture(int32_t* id);
QX_EXPORT int32_t Atmosphere_SkySphereSetPolyCount(int32_t count);
QX_EXPORT int32_t Atmosphere_SkySphereSetRadius(float radius);
QX_EXPORT int32_t Atmosphere_SkySphereGetRadius(float* radius);
QX_EXPORT int32_t Atmosphere_SunSetTexture(int32_t id);
QX_EXPORT int32_t Atmosphere_SunSetMaterial(int32_t id);
QX_EXPORT int32_t Atmosphere_SunSetPosition(float x, float y, float z);
QX_EXPORT int32_t Atmosphere_SunSetBillboardSize(float size);
QX_EXPORT int32_t Atmosphere_SunEnable(int32_t flag);
QX_EXPORT int32_t Atmosphere_LensFlareEnable(int32_t flag);
QX_EXPORT int32_t Atmosphere_LensFlareSetLensNumber(int32_t count);
QX_EXPORT int32_t Atmosphere_LensFlareSetLensParams(int32_t index, int32_t texture, float size,
                                                    float distance, uint32_t colour,
                                                    int32_t reserved);
QX_EXPORT int32_t Atmosphere_FogSetEnable(int32_t value);
QX_EXPORT int32_t Atmosphere_FogGetEnable(int32_t* value);
QX_EXPORT int32_t Atmosphere_FogSetColor(float r, float g, float b);
QX_EXPORT int32_t Atmosphere_FogGetColor(float* r, float* g, float* b);
QX_EXPORT int32_t Atmosphere_FogSetParameters(float start, float end, float density);
QX_EXPORT int32_t Atmosphere_FogGetParameters(float* start, float* end, float* density);
QX_EXPORT int32_t Atmosphere_FogSetType(int32_t mode, int32_t type);
QX_EXPORT int32_t Atmosphere_FogGetType(int32_t* mode, int32_t* type);
QX_EXPORT int32_t Atmosphere_ApplyFog();
QX_EXPORT int32_t Atmosphere_GetReadySky(const D3DVECTOR* camera);
QX_EXPORT int32_t Atmosphere_RenderSkySphere(const D3DVECTOR* camera);
QX_EXPORT int32_t Atmosphere_RenderSkyBox(const D3DVECTOR* camera);
QX_EXPORT int32_t Atmosphere_RenderSky(const D3DVECTOR* camera);
QX_EXPORT int32_t Atmosphere_Render(const D3DVECTOR* camera, const D3DVECTOR* target,
                                    const D3DMATRIX* billboard, const D3DMATRIX* view);

namespace qx {

constexpr int32_t kAtmosphereInitialised = 4421;

struct AtmosphereState {
    int32_t Initialised;
    float SkyBoxDistance;
    int32_t SkyBoxEnabled;
    int32_t SkySphereEnabled;
    uint32_t SkyBoxColour;
    D3DMATERIAL8 SkySphereMaterial;
    int32_t SkyBoxTextures[6]; // face order -Z, +Z, -X, +X, -Y, +Y
    D3DXMATRIX SkyMatrix;
    int32_t SkySpherePolyCount;
    float SkySphereRadius;
    float SkyRotation[3];
    int32_t SkySphereTexture;
    DiffuseVertex SkyBox[24];
    SkyMesh SkySphere;
    NormalVertex Sun[4];
    float SunPosition[3];
    int32_t SunMaterial;
    int32_t SunTexture;
    int32_t LensFlaresEnabled;
    float SunSize;
    int32_t SunEnabled;
    float FogDensity;
    float FogStart;
    uint32_t FogColour;
    float FogEnd;
    float FogEnabled;
    int32_t FogMode;
    int32_t FogType;
    int32_t LensFlareCount;
    LensFlare* LensFlares;
};
extern AtmosphereState TheAtmosphere;

// Device creation's step: the state and its defaults; a later device gets its sky sphere
// built again, since the first one went with the old device.
void InitialiseAtmosphereForDevice();

} // namespace qx
