#include "DeviceState.h"
#include "FamilyRegistry.h"
#include "QxDevice.h"

#include "D3DXTexture.h"


namespace qx {

DeviceState TheDevice;
EngineSettings TheEngineSettings;
StateCaches TheStateCaches;

void ResetStateCaches() {
    for (int32_t& state : TheStateCaches.RenderState)
        state = -1;
    for (auto& stage : TheStateCaches.StageState)
        for (int32_t& state : stage)
            state = -1;
    for (IDirect3DBaseTexture8*& texture : TheStateCaches.BoundTexture)
        texture = nullptr;
}

void CountPolygons(int32_t triangles) {
    TheEngineSettings.PolygonCounter += triangles;
    if (TheEngineSettings.EngineTriangleCounter)
        *TheEngineSettings.EngineTriangleCounter += triangles;
}

namespace {

// A second creation leaves nothing of the first device behind in the library: its tables
// hold objects of that device, and the library's reference on it goes.
void UnloadPreviousDevice() {
    AddLog("DEVICE INIT : Unloading previous device leak !!! WARNING !! Can be really instable !");
    RunReleaseChain();
    TheDevice.CurrentDevice->Release();
    TheDevice.CurrentDevice = nullptr;
    AddLog("DEVICE INIT : Device cleaned");
}

} // namespace
} // namespace qx

using namespace qx;

HRESULT QXSystem_CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                              DWORD behaviourFlags, D3DPRESENT_PARAMETERS* presentParameters,
                              IDirect3DDevice8** device, IDirect3D8** direct3d) {
    if (!direct3d || !*direct3d || !presentParameters) {
        AddLog("DEVICE INIT : Failed : Error %d, %s", D3DERR_INVALIDCALL,
               "no Direct3D object or no present parameters");
        return D3DERR_INVALIDCALL;
    }
    if (TheDevice.CurrentDevice)
        UnloadPreviousDevice();
    if (TheDevice.FpuPreserveRequest)
        behaviourFlags |= D3DCREATE_FPU_PRESERVE;

    IDirect3DDevice8* created = nullptr;
    HRESULT result = (*direct3d)->CreateDevice(adapter, deviceType, focusWindow, behaviourFlags,
                                               presentParameters, &created);
    if (FAILED(result) || !created) {
        char text[512];
        D3DXGetErrorStringA(result, text, sizeof text);
        AddLog("DEVICE INIT : Failed : Error %d, %s", result, text);
        return FAILED(result) ? result : D3DERR_INVALIDCALL;
    }
    TheDevice.CurrentDevice = created;
    if (device) {
        *device = created;
        created->AddRef(); // the engine core's own reference
    }
    created->GetDeviceCaps(&TheDevice.DeviceCaps);
    TheDevice.PresentParams = *presentParameters;
    RunInitialisationChain(DeviceArrival::Created);
    return result;
}

int32_t SetDevice(IUnknown** object) {
    if (!object || !*object)
        return 1;
    IDirect3DDevice8* device = nullptr;
    if (FAILED(
            (*object)->QueryInterface(IID_IDirect3DDevice8, reinterpret_cast<void**>(&device))) ||
        !device)
        return 1;
    (*object)->Release(); // the caller's reference is handed over
    if (TheDevice.CurrentDevice)
        TheDevice.CurrentDevice->Release();
    TheDevice.CurrentDevice = device;
    if (!LibraryTablesBuilt())
        RunInitialisationChain(DeviceArrival::HandedOver);
    return 0;
}

int32_t ReleaseAll() {
    RunReleaseChain();
    return 1;
}

int32_t ShutDownDevice() {
    ULONG remaining = 0;
    if (IDirect3DDevice8* device = TheDevice.CurrentDevice) {
        device->SetTexture(0, nullptr);
        device->SetRenderTarget(nullptr, nullptr);
        device->SetTexture(1, nullptr);
        device->SetStreamSource(0, nullptr, 0);
        device->SetIndices(nullptr, 0);
        RunShutdownSteps();
        remaining = device->Release();
        // References the library does not own stay where they are, in a window or not.
        if (remaining > 0) {
            AddLog("RELEASING : PROBLEM. Not all ressources have been freed. Check if you "
                   "unloaded all of your 3d objects ! Memory leak ");
            AddLog("RELEASING : Number of non-released objects : %d", static_cast<int>(remaining));
        }
        TheDevice.CurrentDevice = nullptr;
    }
    AddLog("#########################");
    AddLog("# QXUTIL62 Released     #");
    AddLog("#########################");
    AddLog("QUENYX 3D : Successfully unloaded !");
    EndLog();
    return static_cast<int32_t>(remaining);
}
