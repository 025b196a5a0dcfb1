#pragma once

// The viewport table and the camera the renderers draw with.
#include "D3D8.h"
#include "Tables.h"

#include <cstdint>

namespace qx {

struct ViewportSlot {
    int32_t Used;
    int32_t Index;
    char Name[128]; // 127 characters and the terminator
    int32_t Width;
    int32_t Height;
    int32_t IsMain;
    int32_t HasDepth;
    IDirect3DSurface8* DepthSurface;
    IDirect3DSwapChain8* SwapChain; // none for the main viewport
    IDirect3DSurface8* BackBuffer;
    HWND Window;
    D3DCOLOR Background;
    D3DVIEWPORT8 Viewport;
    D3DPRESENT_PARAMETERS PresentParams;
    int32_t Options; // non-zero: follow the window's size when made current
};

struct ViewportState {
    Table<ViewportSlot> Viewports;
    int32_t CurrentViewport = 0;
    int32_t SceneBegun = 0;
    // The device's own depth surface, kept because the bound one may be another viewport's.
    IDirect3DSurface8* DeviceDepthSurface = nullptr;
    D3DMATRIX ViewMatrix{};
    D3DMATRIX ProjectionMatrix{};
};

extern ViewportState TheViewports;

// The record made current by the last Viewport_Clear, or nullptr when it is gone.
ViewportSlot* CurrentViewportSlot();

} // namespace qx
