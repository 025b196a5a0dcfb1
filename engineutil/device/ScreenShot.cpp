#include "D3DXTexture.h"
#include "DeviceState.h"
#include "Paths.h"
#include "QxDevice.h"
#include "Viewports.h"
#include "WindowRegistry.h"

#include <algorithm>
#include <memory>

using namespace qx;

namespace {

struct SurfaceReleaser {
    void operator()(IDirect3DSurface8* surface) const { surface->Release(); }
};
using SurfaceHandle = std::unique_ptr<IDirect3DSurface8, SurfaceReleaser>;

// The area to save: in a window the current viewport's client area on the screen, else the
// whole back buffer. Clipped to the surface.
RECT ScreenShotArea(const D3DSURFACE_DESC& surface) {
    RECT area{0, 0, static_cast<LONG>(surface.Width), static_cast<LONG>(surface.Height)};
    if (TheDevice.PresentParams.Windowed) {
        ViewportSlot* current = CurrentViewportSlot();
        HWND window = current ? current->Window : TheDevice.PresentParams.hDeviceWindow;
        int x = 0, y = 0, width = 0, height = 0;
        d3d8gl::GetWindowPosition(window, &x, &y);
        d3d8gl::GetClientSize(window, &width, &height);
        area.left = std::clamp<LONG>(x, 0, area.right);
        area.top = std::clamp<LONG>(y, 0, area.bottom);
        area.right = std::clamp<LONG>(x + width, area.left, area.right);
        area.bottom = std::clamp<LONG>(y + height, area.top, area.bottom);
    }
    return area;
}

} // namespace

int32_t QXUtils_ScreenShot(const char* fileName) {
    if (!fileName) {
        AddLog("SCREENSHOT : No filename specified, can't create screenshotfile");
        return 1;
    }
    IDirect3DDevice8* device = CurrentDevice();
    if (!device) {
        AddLog("SCREENSHOT : No 3D device found, can't take screenshot. Initialize the engine "
               "before !");
        return 1;
    }
    UINT width = TheDevice.PresentParams.BackBufferWidth;
    UINT height = TheDevice.PresentParams.BackBufferHeight;
    if (TheDevice.PresentParams.Windowed) {
        D3DDISPLAYMODE mode{};
        if (SUCCEEDED(device->GetDisplayMode(&mode))) {
            width = mode.Width;
            height = mode.Height;
        }
    }
    IDirect3DSurface8* created = nullptr;
    HRESULT result = device->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, &created);
    if (FAILED(result) || !created) {
        AddLog("SCREENSHOT : Couldn't create the screenshot surface (%ux%u), dx error : %d", width,
               height, result);
        return 1;
    }
    SurfaceHandle surface(created);
    result = device->GetFrontBuffer(surface.get());
    if (FAILED(result)) {
        AddLog("SCREENSHOT : Couldn't read the front buffer, dx error : %d", result);
        return 1;
    }
    D3DSURFACE_DESC description{};
    surface->GetDesc(&description);
    RECT area = ScreenShotArea(description);
    if (area.right <= area.left || area.bottom <= area.top) {
        AddLog("SCREENSHOT : The window lies outside the screen, nothing to save");
        return 1;
    }
    result = D3DXSaveSurfaceToFileA(ResolvePath(fileName).c_str(), D3DXIFF_BMP, surface.get(),
                                    nullptr, &area);
    if (FAILED(result)) {
        AddLog("SCREENSHOT : Couldn't write the file %s, dx error : %d", fileName, result);
        return 1;
    }
    AddLog("SCREENSHOT : Saved as %s", fileName);
    return 0;
}
