// The values a device's state setters store, and Direct3D 8's defaults for them.
#pragma once

#include "D3D8.h"

#include <map>

namespace d3d8gl {

constexpr int kMaxStages = D3D8GL_MAX_TEXTURE_STAGES;
constexpr int kMaxClipPlanes = 6;
constexpr int kMaxActiveLights = 8;
constexpr int kWorldMatrices = 256;
constexpr unsigned kBlendMatrices = 4; // world matrices a vertex can be blended by

struct LightSlot {
    D3DLIGHT8 light{};
    bool enabled = false;
};

struct DeviceState {
    DWORD renderStates[D3D8GL_RENDERSTATE_COUNT] = {};
    DWORD stageStates[kMaxStages][D3D8GL_STAGESTATE_COUNT] = {};
    D3DMATRIX view{};
    D3DMATRIX projection{};
    D3DMATRIX textureMatrices[kMaxStages]{};
    D3DMATRIX world[kWorldMatrices]{};
    D3DMATERIAL8 material{};
    std::map<DWORD, LightSlot> lights;
    float clipPlanes[kMaxClipPlanes][4] = {};
    D3DVIEWPORT8 viewport{};
    DWORD vertexShader = 0;
};

D3DMATRIX IdentityMatrix();

// Direct3D 8's state block at device creation and after a reset.
void SetDefaultStates(DeviceState& state, bool hasAutoDepth, bool softwareVertexProcessing);

// Where a transform state is kept, or null for a state Direct3D 8 does not have.
D3DMATRIX* TransformSlot(DeviceState& state, D3DTRANSFORMSTATETYPE type);

inline float AsFloat(DWORD value) {
    float f;
    static_assert(sizeof f == sizeof value);
    __builtin_memcpy(&f, &value, sizeof f);
    return f;
}

inline DWORD FromFloat(float f) {
    DWORD value;
    __builtin_memcpy(&value, &f, sizeof f);
    return value;
}

} // namespace d3d8gl
