#include "DeviceState.h"
#include "QxDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qx;

namespace {

IDirect3DTexture8* CreateBitmapTexture(HBITMAP bitmap, int32_t& width, int32_t& height) {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device) {
        AddLog("BITMAP : No 3D device found, can't create the texture");
        return nullptr;
    }
    // The bitmap's size in pixels; its GDI "dimension" is a physical size and usually unset.
    if (width == 0 || height == 0) {
        BITMAP description{};
        if (!GetObjectA(bitmap, sizeof description, &description)) {
            AddLog("BITMAP : The bitmap handle is not valid");
            return nullptr;
        }
        width = description.bmWidth;
        height = description.bmHeight;
    }
    IDirect3DTexture8* texture = nullptr;
    HRESULT result = device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1,
                                           0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture);
    if (FAILED(result) || !texture) {
        AddLog("BITMAP : Couldn't create the texture (%dx%d), dx error : %d", width, height,
               result);
        return nullptr;
    }
    return texture;
}

} // namespace

int32_t CreateTextureFromDIB(int32_t width, int32_t height, HDC context, HBITMAP bitmap,
                             IDirect3DTexture8** texture) {
    if (!bitmap) {
        AddLog("BITMAP : The bitmap pointer is NULL");
        return 0;
    }
    if (!texture)
        return 0;
    if (!*texture) {
        *texture = CreateBitmapTexture(bitmap, width, height);
        if (!*texture)
            return 0;
    }

    // Rows go to the texture at its own pitch, and never past its edges.
    D3DSURFACE_DESC level{};
    if (FAILED((*texture)->GetLevelDesc(0, &level)))
        return 0;
    int32_t columns = std::clamp<int32_t>(width, 0, static_cast<int32_t>(level.Width));
    int32_t rows = std::clamp<int32_t>(height, 0, static_cast<int32_t>(level.Height));
    if (columns == 0 || rows == 0)
        return 1;

    BITMAPINFO header{};
    header.bmiHeader.biSize = 44;
    header.bmiHeader.biWidth = columns;
    header.bmiHeader.biHeight = rows; // bottom-up
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    header.bmiHeader.biSizeImage = static_cast<uint32_t>(columns * rows * 4);
    std::vector<uint32_t> pixels(static_cast<std::size_t>(columns) * rows);
    int copiedRows = GetDIBits(context, bitmap, 0, static_cast<uint32_t>(rows), pixels.data(),
                               &header, DIB_RGB_COLORS);

    D3DLOCKED_RECT locked{};
    if (FAILED((*texture)->LockRect(0, &locked, nullptr, 0)))
        return 0;
    auto* target = static_cast<unsigned char*>(locked.pBits);
    for (int32_t row = 0; row < copiedRows; ++row)
        std::memcpy(target + static_cast<std::ptrdiff_t>(row) * locked.Pitch,
                    pixels.data() + static_cast<std::size_t>(row) * columns,
                    static_cast<std::size_t>(columns) * 4);
    (*texture)->UnlockRect(0);
    return 1;
}
