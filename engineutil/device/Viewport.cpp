#include "Viewports.h"

#include "Clock.h"
#include "DeviceState.h"
#include "FamilyRegistry.h"
#include "NameIndex.h"
#include "QxDevice.h"
#include "WindowRegistry.h"

#include <cstdio>
#include <cstring>

namespace qx {

ViewportState TheViewports;

ViewportSlot* CurrentViewportSlot() {
    return TheViewports.Viewports.InUse(TheViewports.CurrentViewport);
}

namespace {

constexpr D3DCOLOR kOpaqueBlack = 0xFF000000u;
const HWND kNoWindow = static_cast<HWND>(-1);

ViewportSlot* Slot(int32_t index) {
    return TheViewports.Viewports.InUse(index);
}

// The viewports in use by name.
NameIndex byName{NameIndex::Case::Ignored, [](int32_t index) -> const char* {
                     const ViewportSlot* slot = Slot(index);
                     return slot ? slot->Name : nullptr;
                 }};

void LogBadIndex(const char* function, int32_t index) {
    AddLog("VIEWPORT MANAGER ERROR : %s : no viewport with this index => %d", function, index);
}

template <typename Interface> void ReleaseAndClear(Interface*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

void ReleaseSurfaces(ViewportSlot& slot) {
    ReleaseAndClear(slot.BackBuffer);
    ReleaseAndClear(slot.SwapChain);
    ReleaseAndClear(slot.DepthSurface);
}

void SetFullViewport(ViewportSlot& slot, int32_t width, int32_t height) {
    slot.Viewport =
        D3DVIEWPORT8{0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f};
}

void TargetMainViewport() {
    ViewportSlot* main = Slot(0);
    IDirect3DDevice8* device = CurrentDevice();
    if (!main || !device)
        return;
    device->SetRenderTarget(main->BackBuffer, main->DepthSurface);
    device->SetViewport(&main->Viewport);
}

void ClientSize(HWND window, int32_t& width, int32_t& height) {
    int clientWidth = 0, clientHeight = 0;
    if (!d3d8gl::GetClientSize(window, &clientWidth, &clientHeight))
        clientWidth = clientHeight = 0;
    width = clientWidth;
    height = clientHeight;
}

void MinimiseWindow(HWND window) {
    d3d8gl::SetWindowMinimized(window, true);
}

// Shown again and in front: the window was minimised when the device was lost.
void BringWindowBack(HWND window) {
    d3d8gl::SetWindowMinimized(window, false);
    d3d8gl::SetWindowVisible(window, true);
}

// Called only while the device's own targets are bound: at creation and right after a reset.
void KeepDeviceDepthSurface(IDirect3DDevice8* device) {
    ReleaseAndClear(TheViewports.DeviceDepthSurface);
    if (FAILED(device->GetDepthStencilSurface(&TheViewports.DeviceDepthSurface)))
        TheViewports.DeviceDepthSurface = nullptr;
}

IDirect3DSurface8* DeviceDepthSurface() {
    if (TheViewports.DeviceDepthSurface)
        TheViewports.DeviceDepthSurface->AddRef();
    return TheViewports.DeviceDepthSurface;
}

bool HasStencil(D3DFORMAT depthFormat) {
    return depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D15S1;
}

} // namespace
} // namespace qx

using namespace qx;

int32_t Viewport_Initialize() {
    AddLog("VIEWPORT MANAGER : Main viewport initialization");
    int32_t index = TheViewports.Viewports.Take(0);
    if (index != 0) {
        AddLog("VIEWPORT MANAGER ERROR : Viewport_Initialize : The first viewport created should "
               "have the index 0, but the index is %d, so something has been unreleased in the "
               "last session, check it out !",
               index);
        return 0;
    }
    if (!byName.Touch(0))
        return 0;
    IDirect3DDevice8* device = CurrentDevice();
    const D3DPRESENT_PARAMETERS& present = TheDevice.PresentParams;
    ViewportSlot& main = TheViewports.Viewports.Records[0];
    main = ViewportSlot{};
    main.Used = 1;
    main.IsMain = 1;
    main.HasDepth = 1;
    main.Background = kOpaqueBlack;
    std::snprintf(main.Name, sizeof main.Name, "Viewport%d", 0);
    main.Window = present.hDeviceWindow;
    main.PresentParams = present;
    main.Width = static_cast<int32_t>(present.BackBufferWidth);
    main.Height = static_cast<int32_t>(present.BackBufferHeight);
    if (device) {
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &main.BackBuffer);
        KeepDeviceDepthSurface(device);
        main.DepthSurface = DeviceDepthSurface();
    }
    // A windowed device may be made with size 0, which means the window's client size.
    D3DSURFACE_DESC backBuffer{};
    if ((main.Width == 0 || main.Height == 0) && main.BackBuffer &&
        SUCCEEDED(main.BackBuffer->GetDesc(&backBuffer))) {
        main.Width = static_cast<int32_t>(backBuffer.Width);
        main.Height = static_cast<int32_t>(backBuffer.Height);
    }
    SetFullViewport(main, main.Width, main.Height);
    TheViewports.CurrentViewport = 0;
    AddLog("VIEWPORT MANAGER : Main viewport initialized (%dx%d)", main.Width, main.Height);
    return 1;
}

int32_t Viewport_Create(HWND window, int32_t, const char* name) {
    Table<ViewportSlot>& table = TheViewports.Viewports;
    for (int32_t i = 0; i < table.Count; ++i) {
        if (table.Records[i].Used && table.Records[i].Window == window) {
            AddLog("VIEWPORT MANAGER ERROR : Viewport_Create : the hwnd %d is already used for the "
                   "viewport %d. Specify another hwnd (control or form) if you want to create a "
                   "new viewport.",
                   static_cast<int>(window), i);
            return 0;
        }
    }
    if (!CurrentDevice()) {
        AddLog("VIEWPORT MANAGER ERROR : Can't create rendering surfaces if there is no 3d device "
               "enabled");
        return 0;
    }
    // Index 0 is the main viewport's, and 0 is also the answer for a refusal.
    if (table.Count == 0 && !table.Grow(1))
        return 0;
    int32_t index = table.Take(1);
    if (index < 1 || !byName.Touch(index))
        return 0;

    ViewportSlot& slot = table.Records[index];
    slot = ViewportSlot{};
    slot.Used = 1;
    slot.Index = index;
    if (name && name[0] != '\0')
        std::snprintf(slot.Name, sizeof slot.Name, "%s", name);
    else
        std::snprintf(slot.Name, sizeof slot.Name, "Viewport%d", index);
    slot.Window = window;
    ClientSize(window, slot.Width, slot.Height);
    slot.HasDepth = 1;
    slot.PresentParams = TheDevice.PresentParams;
    slot.PresentParams.BackBufferWidth = static_cast<UINT>(slot.Width);
    slot.PresentParams.BackBufferHeight = static_cast<UINT>(slot.Height);
    slot.PresentParams.hDeviceWindow = window;
    slot.Background = kOpaqueBlack;
    SetFullViewport(slot, slot.Width, slot.Height);

    if (slot.Width <= 0 || slot.Height <= 0) {
        AddLog("VIEWPORT MANAGER ERROR : Viewport_Create : the width or the height is not correct "
               "for the new viewport (hwnd %d, width : %d, height : %d)",
               static_cast<int>(window), slot.Width, slot.Height);
        slot = ViewportSlot{};
        table.Freed(index);
        byName.Drop(index);
        return 0;
    }
    Viewport_OnReset(index);
    return index;
}

int32_t Viewport_Destroy(int32_t index) {
    if (index == 0) {
        AddLog("VIEWPORT MANAGER ERROR : Viewport_Destroy : you can't destroy the main viewport.");
        return 0;
    }
    ViewportSlot* slot = Slot(index);
    if (!slot) {
        LogBadIndex("Viewport_Destroy", index);
        return 0;
    }
    slot->Used = 0;
    slot->Window = 0;
    TheViewports.Viewports.Freed(index);
    byName.Drop(index);
    if (TheViewports.CurrentViewport == index) {
        TheViewports.CurrentViewport = 0;
        TargetMainViewport();
    }
    ReleaseSurfaces(*slot);
    return 1;
}

int32_t Viewport_UnloadAll() {
    Table<ViewportSlot>& table = TheViewports.Viewports;
    for (int32_t i = 1; i < table.Count; ++i)
        if (table.Records[i].Used)
            Viewport_Destroy(i);
    if (table.Count > 0) {
        table.Records[0].Used = 0;
        ReleaseSurfaces(table.Records[0]);
    }
    table.Free();
    byName.Clear();
    ReleaseAndClear(TheViewports.DeviceDepthSurface);
    TheViewports.CurrentViewport = 0;
    return 1;
}

int32_t Viewport_SetCamera(const D3DMATRIX* view, const D3DMATRIX* projection) {
    if (!view || !projection)
        return 0;
    TheViewports.ViewMatrix = *view;
    TheViewports.ProjectionMatrix = *projection;
    return 1;
}

int32_t Viewport_SetTargetArea(int32_t index, int32_t x, int32_t y, int32_t width, int32_t height) {
    ViewportSlot* slot = Slot(index);
    if (!slot)
        return 0;
    slot->Viewport.X = static_cast<DWORD>(x);
    slot->Viewport.Y = static_cast<DWORD>(y);
    slot->Viewport.Width = static_cast<DWORD>(width);
    slot->Viewport.Height = static_cast<DWORD>(height);
    return 1;
}

int32_t Viewport_Clear(int32_t index, int32_t noTarget) {
    ViewportSlot* slot = Slot(index);
    IDirect3DDevice8* device = CurrentDevice();
    if (!device)
        return 0;
    if (!slot) {
        LogBadIndex("Viewport_Clear", index);
        return 0;
    }
    if (index != TheViewports.CurrentViewport) {
        if (!slot->IsMain && slot->Options)
            Viewport_Resize(index, 0);
        HRESULT result = device->SetRenderTarget(slot->BackBuffer, slot->DepthSurface);
        if (FAILED(result)) {
            AddLog("VIEWPORT MANAGER ERROR : Viewport_Clear : can't render into the viewport %d, "
                   "its surfaces were refused. dx error : %d",
                   index, result);
            return 0;
        }
        TheViewports.CurrentViewport = index;
    }
    TheDevice.PresentParams = slot->PresentParams;
    TheViewports.SceneBegun = 1;

    // Depth and stencil are cleared only where there is a depth surface: asking for them
    // without one would refuse the whole clear, colour included.
    DWORD flags = 0;
    if (slot->HasDepth && slot->DepthSurface) {
        flags |= D3DCLEAR_ZBUFFER;
        if (HasStencil(TheDevice.PresentParams.AutoDepthStencilFormat))
            flags |= D3DCLEAR_STENCIL;
    }
    if (noTarget == 0)
        flags |= D3DCLEAR_TARGET;
    if (flags && device->Clear(0, nullptr, flags, slot->Background, 1.0f, 0) == D3DERR_DEVICELOST) {
        AddLog("VIEWPORT MANAGER : Device lost !!!");
        SleepMilliseconds(1000);
    }
    device->SetViewport(&slot->Viewport);
    device->BeginScene();
    device->SetRenderState(D3DRS_FILLMODE, TheEngineSettings.FillMode);
    device->SetRenderState(D3DRS_SHADEMODE, TheEngineSettings.ShadeMode);
    return 1;
}

int32_t Viewport_Present(int32_t index, HWND window) {
    if (!TheViewports.SceneBegun)
        return 0;
    TheViewports.SceneBegun = 0;
    IDirect3DDevice8* device = CurrentDevice();
    if (!device)
        return 0;
    ViewportSlot* current = CurrentViewportSlot();
    if (index != TheViewports.CurrentViewport || !current) {
        AddLog("VIEWPORT MANAGER ERROR : Problem ! The current viewport isn't the same than the "
               "presented viewport, can't render !");
        device->EndScene(); // the scene begun by the clear must not stay open
        return 0;
    }
    device->EndScene();

    HWND destination = window == kNoWindow ? 0 : window;
    HRESULT result;
    if (index != 0) {
        if (!current->SwapChain)
            return 0;
        result = current->SwapChain->Present(nullptr, nullptr, destination, nullptr);
    } else {
        result = device->Present(nullptr, nullptr, destination, nullptr);
    }
    if (SUCCEEDED(result))
        return 0;

    HRESULT level = device->TestCooperativeLevel();
    if (level == D3DERR_DEVICELOST) {
        MinimiseWindow(current->Window);
        Viewport_OnLostAll();
        SleepMilliseconds(2000);
        return 0;
    }
    if (level == D3DERR_DEVICENOTRESET) {
        BringWindowBack(current->Window);
        return 1;
    }
    return 0;
}

int32_t Viewport_Resize(int32_t index, HWND window) {
    ViewportSlot* slot = Slot(index);
    if (!slot)
        return 0;
    bool changed = false;
    if (window != 0 && window != slot->Window) {
        slot->Window = window;
        slot->PresentParams.hDeviceWindow = window;
        changed = true;
    }
    int32_t width, height;
    ClientSize(slot->Window, width, height);
    if (width != slot->Width || height != slot->Height) {
        slot->Width = width;
        slot->Height = height;
        slot->PresentParams.BackBufferWidth = static_cast<UINT>(width);
        slot->PresentParams.BackBufferHeight = static_cast<UINT>(height);
        slot->Viewport.Width = static_cast<DWORD>(width);
        slot->Viewport.Height = static_cast<DWORD>(height);
        changed = true;
    }
    if (changed)
        Viewport_OnReset(index);
    return 1;
}

int32_t Viewport_OnLost(int32_t index) {
    ViewportSlot* slot = Slot(index);
    if (!slot)
        return 0;
    ReleaseSurfaces(*slot);
    return 1;
}

int32_t Viewport_OnReset(int32_t index) {
    ViewportSlot* slot = Slot(index);
    if (!slot)
        return 0;
    IDirect3DDevice8* device = CurrentDevice();
    if (!device) {
        AddLog("VIEWPORT MANAGER ERROR : Can't create rendering surfaces if there is no 3d device "
               "enabled");
        return 0;
    }
    bool currentSecondary = index == TheViewports.CurrentViewport && index != 0;
    if (currentSecondary)
        TargetMainViewport();
    ReleaseSurfaces(*slot);

    if (index == 0) {
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &slot->BackBuffer);
        slot->DepthSurface = DeviceDepthSurface();
        return 1;
    }
    HRESULT result = device->CreateAdditionalSwapChain(&slot->PresentParams, &slot->SwapChain);
    if (FAILED(result)) {
        slot->SwapChain = nullptr;
        AddLog("VIEWPORT MANAGER ERROR : Viewport_OnReset : Couldn't create rendering surfaces, "
               "unknown DirectX error. Maybe Out of video memory. dx error : %d",
               result);
        return 0;
    }
    slot->SwapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &slot->BackBuffer);
    if (slot->HasDepth) {
        result = device->CreateDepthStencilSurface(static_cast<UINT>(slot->Width),
                                                   static_cast<UINT>(slot->Height),
                                                   TheDevice.PresentParams.AutoDepthStencilFormat,
                                                   D3DMULTISAMPLE_NONE, &slot->DepthSurface);
        if (FAILED(result)) {
            slot->DepthSurface = nullptr;
            AddLog("VIEWPORT MANAGER ERROR : Viewport_OnReset : Couldn't create depth surface, "
                   "unknown DirectX error. Maybe Out of video memory. dx error : %d",
                   result);
            return 0;
        }
    }
    if (currentSecondary) {
        device->SetRenderTarget(slot->BackBuffer, slot->DepthSurface);
        device->SetViewport(&slot->Viewport);
    }
    return 1;
}

int32_t Viewport_OnLostAll() {
    for (int32_t i = 0; i < TheViewports.Viewports.Count; ++i)
        Viewport_OnLost(i);
    return 1;
}

int32_t Viewport_OnResetAll() {
    for (int32_t i = 0; i < TheViewports.Viewports.Count; ++i)
        Viewport_OnReset(i);
    return 1;
}

int32_t Viewport_ResetDevice(D3DPRESENT_PARAMETERS* presentParameters) {
    ViewportSlot* main = Slot(0);
    IDirect3DDevice8* device = CurrentDevice();
    if (!presentParameters || !main || !device)
        return 0;
    RunDeviceLostSteps();
    main->PresentParams = *presentParameters;
    main->Width = static_cast<int32_t>(presentParameters->BackBufferWidth);
    main->Height = static_cast<int32_t>(presentParameters->BackBufferHeight);
    SetFullViewport(*main, main->Width, main->Height);
    HRESULT result = device->Reset(&main->PresentParams);
    if (FAILED(result)) {
        AddLog("VIEWPORT MANAGER ERROR : Viewport_ResetDevice : the device could not be reset. dx "
               "error : %d",
               result);
        return 0;
    }
    KeepDeviceDepthSurface(device);
    device->SetViewport(&main->Viewport);
    RunDeviceResetSteps();
    return 1;
}

int32_t Viewport_GetWidth(int32_t index) {
    ViewportSlot* slot = Slot(index);
    return slot ? slot->Width : 0;
}

int32_t Viewport_GetHeight(int32_t index) {
    ViewportSlot* slot = Slot(index);
    return slot ? slot->Height : 0;
}

HWND Viewport_GetHwnd(int32_t index) {
    ViewportSlot* slot = Slot(index);
    return slot ? slot->Window : 0;
}

int32_t Viewport_SetBackground(int32_t index, D3DCOLOR colour) {
    ViewportSlot* slot = Slot(index);
    if (!slot)
        return 0;
    slot->Background = colour;
    return 1;
}

int32_t Viewport_GetName(int32_t index, char* destination) {
    ViewportSlot* slot = Slot(index);
    if (!slot || !destination)
        return 0;
    std::snprintf(destination, sizeof slot->Name, "%s", slot->Name);
    return 1;
}

int32_t Viewport_SetName(int32_t index, const char* name) {
    ViewportSlot* slot = Slot(index);
    if (!slot || !name || !byName.Touch(index))
        return 0;
    std::snprintf(slot->Name, sizeof slot->Name, "%s", name);
    return 1;
}

int32_t Viewport_GetViewportByName(const char* name) {
    if (!name)
        return 0;
    if (const int32_t index = byName.Lowest(name); index >= 0)
        return index;
    AddLog("VIEWPORT MANAGER ERROR : couldn't find the viewport '%s' in the viewport list.", name);
    return 0;
}

int32_t Viewport_SetParameters(int32_t index, int32_t options) {
    ViewportSlot* slot = Slot(index);
    if (!slot)
        return 0;
    slot->Options = options;
    return 1;
}
