#include "DeviceState.h"
#include "Paths.h"
#include "QxDevice.h"
#include "Viewports.h"
#include "WindowRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace qx;

namespace {

struct SurfaceReleaser {
    void operator()(IDirect3DSurface8* surface) const { surface->Release(); }
};
using SurfaceHandle = std::unique_ptr<IDirect3DSurface8, SurfaceReleaser>;

void PutLittleEndian(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A 24-bit bottom-up BMP of the area of a locked A8R8G8B8 surface.
bool WriteBmp(const std::string& path, const D3DLOCKED_RECT& locked, const RECT& area) {
    const uint32_t width = static_cast<uint32_t>(area.right - area.left);
    const uint32_t height = static_cast<uint32_t>(area.bottom - area.top);
    const uint32_t rowBytes = (width * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * height;
    std::vector<unsigned char> file;
    file.reserve(54 + imageBytes);
    file.push_back('B');
    file.push_back('M');
    PutLittleEndian(file, 54 + imageBytes, 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, 54, 4);
    PutLittleEndian(file, 40, 4);
    PutLittleEndian(file, width, 4);
    PutLittleEndian(file, height, 4);
    PutLittleEndian(file, 1, 2);
    PutLittleEndian(file, 24, 2);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, imageBytes, 4);
    PutLittleEndian(file, 2835, 4);
    PutLittleEndian(file, 2835, 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, 0, 4);
    const auto* bits = static_cast<const unsigned char*>(locked.pBits);
    for (uint32_t row = height; row-- > 0;) {
        const auto* source = reinterpret_cast<const uint32_t*>(
            bits + static_cast<std::ptrdiff_t>(area.top + row) * locked.Pitch);
        for (uint32_t column = 0; column < width; ++column) {
            uint32_t pixel = source[area.left + column];
            file.push_back(static_cast<unsigned char>(pixel));
            file.push_back(static_cast<unsigned char>(pixel >> 8));
            file.push_back(static_cast<unsigned char>(pixel >> 16));
        }
        file.resize(file.size() + (rowBytes - width * 3), 0);
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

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
    D3DLOCKED_RECT locked{};
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        AddLog("SCREENSHOT : Couldn't read the screenshot surface");
        return 1;
    }
    bool saved = WriteBmp(ResolvePath(fileName), locked, area);
    surface->UnlockRect();
    if (!saved) {
        AddLog("SCREENSHOT : Couldn't write the file %s", fileName);
        return 1;
    }
    AddLog("SCREENSHOT : Saved as %s", fileName);
    return 0;
}
