#include "DeviceState.h"
#include "QxDevice.h"
#include "Viewports.h"
#include "resources/Textures.h"

using namespace qx;

int32_t Internal_GetDevice(IDirect3DDevice8** device) {
    if (!device)
        return 0;
    *device = TheDevice.CurrentDevice;
    return 1;
}

int32_t Internal_SetFPUPreserve(int32_t flag) {
    TheDevice.FpuPreserveRequest = flag;
    return 1;
}

int32_t Internal_SendMesh(IUnknown** mesh) {
    TheEngineSettings.SentMesh = mesh ? *mesh : nullptr;
    return 1;
}

// The engine core answers message 800 by sending the mesh; a mesh sent for an earlier
// request must not stand in for a missing answer.
int32_t Internal_GetMesh(int32_t meshId, IUnknown** mesh) {
    if (!mesh)
        return 0;
    *mesh = nullptr;
    if (!TheEngineSettings.EngineCallback) {
        AddLog("INTERNAL : Internal_GetMesh : no engine callback set => %d", meshId);
        return 0;
    }
    TheEngineSettings.SentMesh = nullptr;
    CallEngine(TheEngineSettings.EngineCallback, 800, meshId, 0.0f, nullptr);
    if (!TheEngineSettings.SentMesh) {
        AddLog("INTERNAL : Internal_GetMesh : the engine core sent no mesh => %d", meshId);
        return 0;
    }
    TheEngineSettings.SentMesh->AddRef();
    *mesh = TheEngineSettings.SentMesh;
    return 1;
}

int32_t Internal_GetTexture(int32_t textureId, IDirect3DTexture8** texture) {
    if (!texture)
        return 0;
    *texture = nullptr;
    TextureSlot* slot = UsedTexture(textureId);
    if (!slot || !slot->Texture) {
        AddLog("INTERNAL : Internal_GetTexture : no texture with this id => %d", textureId);
        return 0;
    }
    slot->Texture->AddRef();
    *texture = slot->Texture;
    return 1;
}

int32_t Internal_GetBackbuffer(IDirect3DSurface8** surface) {
    if (!surface)
        return 0;
    *surface = nullptr;
    ViewportSlot* current = CurrentViewportSlot();
    if (!current || !current->BackBuffer)
        return 0;
    current->BackBuffer->AddRef();
    *surface = current->BackBuffer;
    return 1;
}
