#pragma once

// One frame of a level on the benchmarks' device, from the library's camera.
#include "device/DeviceState.h"
#include "device/Viewports.h"
#include "world/BspLevels.h"

#include <cstdint>

namespace bench {

// Draws the level in a scene; presented when asked. Returns the faces drawn.
inline int32_t DrawLevelFrame(int32_t index, bool present = false) {
    IDirect3DDevice8* device = qx::CurrentDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1, 0);
    device->BeginScene();
    device->SetTransform(D3DTS_VIEW, &qx::TheViewports.ViewMatrix);
    device->SetTransform(D3DTS_PROJECTION, &qx::TheViewports.ProjectionMatrix);
    BSPSystem_RenderBSP(index);
    device->EndScene();
    if (present)
        device->Present(nullptr, nullptr, 0, nullptr);
    return qx::BSPLevels().InUse(index) ? qx::BSPLevels().Records[index].FacesDrawn : 0;
}

} // namespace bench
