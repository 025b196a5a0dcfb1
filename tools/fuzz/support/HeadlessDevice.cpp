#include "HeadlessDevice.h"

#include "device/QxDevice.h"
#include "models/ActorShaders.h"

#include "WindowRegistry.h"
#include "WindowedParameters.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

constexpr int kSize = 32;

IDirect3D8* direct3d = nullptr;
HWND window = 0;

void shutDown() {
    ReleaseAll();
    ShutDownDevice();
    direct3d->Release();
    d3d8gl::UnregisterWindow(window);
}

bool makeDevice() {
    DebugManager_Enable(0, 0);
    direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d) {
        std::fprintf(stderr, "fuzz: no OpenGL context, the models load without a device\n");
        return false;
    }
    window = d3d8gl::RegisterWindow(kSize, kSize);
    D3DPRESENT_PARAMETERS parameters = torvane::test::WindowedParameters(window, kSize, kSize);
    IDirect3DDevice8* device = nullptr;
    if (FAILED(QXSystem_CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                     &parameters, &device, &direct3d)) ||
        !device) {
        std::fprintf(stderr, "fuzz: no device, the models load without one\n");
        return false;
    }
    device->Release(); // the library keeps its own reference
    InitMD2();
    std::atexit(shutDown);
    return true;
}

} // namespace

bool HeadlessDevice() {
    static const bool made = makeDevice();
    return made;
}

void DrawFrame(const std::function<void()>& draw) {
    if (!HeadlessDevice())
        return;
    Viewport_Clear(0, 0);
    draw();
    Viewport_Present(0, window);
}

} // namespace fuzz
