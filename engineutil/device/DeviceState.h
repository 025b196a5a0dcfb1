#pragma once

// The library's device and what the engine core pushes into it: one record each.
#include "D3D8.h"

#include <cstdint>

namespace qx {

// The engine core's callback: message, id, value, pointer. Message 800 asks for a mesh,
// message 50 reports terrain progress (value in percent).
using EngineCallbackFunction = void (*)(int32_t message, int32_t id, float value, void* pointer);

struct DeviceState {
    IDirect3DDevice8* CurrentDevice = nullptr; // the library holds one reference
    D3DCAPS8 DeviceCaps{};
    D3DPRESENT_PARAMETERS PresentParams{};
    int32_t FpuPreserveRequest = 0;
};

struct EngineSettings {
    int32_t ShaderMode = 0;
    int32_t MDLVertexShader = 0;
    EngineCallbackFunction EngineCallback = nullptr;
    IUnknown* SentMesh = nullptr; // no reference held: the engine core owns it
    int32_t* EngineTriangleCounter = nullptr;
    int64_t PolygonCounter = 0; // triangles drawn by the library's renderers
    D3DSHADEMODE ShadeMode = D3DSHADE_GOURAUD;
    D3DFILLMODE FillMode = D3DFILL_SOLID;
};

// The device states the renderers last set; written, never read back.
struct StateCaches {
    int32_t RenderState[256];
    int32_t StageState[8][256];
    IDirect3DBaseTexture8* BoundTexture[8];
};

extern DeviceState TheDevice;
extern EngineSettings TheEngineSettings;
extern StateCaches TheStateCaches;

inline IDirect3DDevice8* CurrentDevice() {
    return TheDevice.CurrentDevice;
}

// Calls the engine core's callback. An exception it throws stops the export that called it as
// one of the library's own would (the export's line says "caller's callback threw"); a
// cancelled thread's unwind passes through as it is.
void CallEngine(EngineCallbackFunction callback, int32_t message, int32_t id, float value,
                void* pointer);

// Renderers report every draw call's triangles here; the engine core's counter (from
// System_SetVariables) gets them too once it has given one.
void CountPolygons(int32_t triangles);

void ResetStateCaches();

} // namespace qx
