#pragma once

// The actor models' vertex shaders (the MD2 key-frame blend and the MDL bone palette, vs.1.1
// token streams built here), the MD2 software path's shared dynamic buffer, and the vertex
// layout both actor kinds draw with (ActorShaders.cpp).
#include "device/Export.h"

#include "D3D8.h"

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

} // namespace qx
