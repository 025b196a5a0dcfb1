#pragma once

// What the two actor kinds (MD2 and MDL) share: their vertex shaders (the MD2 key-frame blend
// and the MDL bone palette, vs.1.1 token streams built here), the MD2 software path's shared
// dynamic buffer, the vertex layout both draw with, and small pieces of their drawing and ray
// tests (ActorShaders.cpp).
#include "Entities.h"
#include "device/Export.h"

#include "D3D8.h"
#include "D3DXMath.h"

#include <cstdint>

QX_EXPORT int32_t InitMD2();
QX_EXPORT int32_t InitMD2Second(int32_t mode);
QX_EXPORT int32_t MD2System_LostAll();

namespace qx {

// 32 bytes, format D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1.
struct ActorVertex {
    float X, Y, Z;
    float NX, NY, NZ;
    float U, V;
};
static_assert(sizeof(ActorVertex) == 32);
constexpr DWORD kActorVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1; // 274

constexpr int32_t kDynamicVertices = 3000; // MD2DynamicVB: 96000 bytes

struct ActorShaderState {
    int32_t MD2VertexShader = -1; // -1 none
    int32_t SoftwareSkinning = 1; // 1: MD2 models are blended on the CPU
    int32_t ShaderUsageMode = 0;
    IDirect3DVertexBuffer8* MD2DynamicVB = nullptr;
};
extern ActorShaderState TheActorShaders;

// Builds both shaders and the dynamic buffer on the current device (mode as InitMD2Second).
void BuildEntityShaders(int32_t mode);

// The usage flag of a vertex-shader-path buffer: software processing unless the caller asked
// for hardware (ShaderUsageMode non-zero) and the device runs vs.1.1.
bool HardwareVertexShaders();

// The MD2 path a model takes when loaded now: true for the vertex shader.
bool MD2ShaderPathAvailable();

// Sets a render state and records it in the state cache.
void SendActorState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state, DWORD value);
// Alpha blending on (source alpha), lighting off: how both kinds start drawing.
void SendActorBlendStates(IDirect3DDevice8* device);
// The caller's camera matrix, or the device's when the caller gave none.
D3DXMATRIX ActorCameraMatrix(IDirect3DDevice8* device, const D3DXMATRIX* given, D3DTRANSFORMSTATETYPE state);
// The shader colour: a material's diffuse colour, each part capped at 1 (white without one).
void ActorMaterialColour(int32_t material, float colour[4]);
// Two points brought into the space that the placement matrix leads out of.
void IntoActorSpace(const D3DXMATRIX& placement, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                    D3DXVECTOR3& s, D3DXVECTOR3& t);
// Fills a hit from a model-space point and normal; returns 1.
int32_t FillActorHit(EntityHitResult& hit, int32_t id, const D3DXMATRIX& world,
                     const D3DXVECTOR3& worldStart, const D3DXVECTOR3& point, const D3DXVECTOR3& normal);

} // namespace qx
