#include "D3DXNormalMap.h"

#include "ImageFilter.h"
#include "OutOfMemory.h"
#include "PixelFormat.h"

#include <cmath>

using namespace d3dx;

namespace {

HRESULT readLevel0(IDirect3DTexture8* texture, Image& out) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->GetLevelDesc(0, &desc)) ||
        FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return D3DERR_INVALIDCALL;
    // Unlocked also when the picture finds no memory.
    bool ok = d3d8gl::CatchOutOfMemory(false, [&] {
        return readPixels(static_cast<uint8_t*>(locked.pBits), locked.Pitch, desc.Format,
                          desc.Width, desc.Height, out);
    });
    texture->UnlockRect(0);
    return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

float heightOf(uint32_t argb, DWORD channel) {
    uint32_t red = argb >> 16 & 255, green = argb >> 8 & 255, blue = argb & 255;
    uint32_t value = 0;
    if (channel & D3DX_CHANNEL_RED)
        value = red;
    else if (channel & D3DX_CHANNEL_GREEN)
        value = green;
    else if (channel & D3DX_CHANNEL_BLUE)
        value = blue;
    else if (channel & D3DX_CHANNEL_ALPHA)
        value = argb >> 24;
    else
        value = (red * 77 + green * 150 + blue * 29) >> 8;
    return float(value) / 255.0f;
}

// A neighbour's index one step past an edge: wrapped, or reflected back inside.
uint32_t neighbour(int64_t i, uint32_t size, bool mirror) {
    if (i < 0)
        return mirror ? uint32_t(std::min<int64_t>(1, size - 1)) : size - 1;
    if (i >= int64_t(size))
        return mirror ? uint32_t(std::max<int64_t>(0, int64_t(size) - 2)) : 0;
    return uint32_t(i);
}

uint32_t packNormal(float x, float y, float z) {
    float length = std::sqrt(x * x + y * y + z * z);
    auto byte = [&](float c) { return uint32_t(std::lround((c / length + 1.0f) * 127.5f)); };
    return 0xFF000000u | byte(x) << 16 | byte(y) << 8 | byte(z);
}

Image normals(const Image& heights, DWORD flags, DWORD channel, float amplitude) {
    bool mirrorU = flags & D3DX_NORMALMAP_MIRROR_U, mirrorV = flags & D3DX_NORMALMAP_MIRROR_V;
    float sign = flags & D3DX_NORMALMAP_INVERTSIGN ? -1.0f : 1.0f;
    Image out(heights.width, heights.height);
    for (uint32_t y = 0; y < heights.height; ++y)
        for (uint32_t x = 0; x < heights.width; ++x) {
            auto h = [&](int64_t px, int64_t py) {
                return heightOf(heights.at(neighbour(px, heights.width, mirrorU),
                                           neighbour(py, heights.height, mirrorV)),
                                channel);
            };
            float du = (h(int64_t(x) + 1, y) - h(int64_t(x) - 1, y)) * 0.5f * amplitude;
            float dv = (h(x, int64_t(y) + 1) - h(x, int64_t(y) - 1)) * 0.5f * amplitude;
            out.at(x, y) = packNormal(-du * sign, -dv * sign, 1.0f);
        }
    return out;
}

} // namespace

HRESULT D3DXComputeNormalMap(IDirect3DTexture8* texture, IDirect3DTexture8* source,
                             const PALETTEENTRY*, DWORD flags, DWORD channel, FLOAT amplitude) {
    return d3d8gl::CatchOutOfMemory([&]() -> HRESULT {
        if (!texture || !source)
            return D3DERR_INVALIDCALL;
        Image heights;
        if (FAILED(readLevel0(source, heights)))
            return D3DERR_INVALIDCALL;
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        if (FAILED(texture->GetLevelDesc(0, &desc)) || !canConvert(desc.Format))
            return D3DERR_INVALIDCALL;
        if (heights.width != desc.Width || heights.height != desc.Height)
            heights = resize(heights, desc.Width, desc.Height, Filter::Linear);
        Image picture = normals(heights, flags, channel, amplitude);
        if (FAILED(texture->LockRect(0, &locked, nullptr, 0)))
            return D3DERR_INVALIDCALL;
        bool ok =
            writePixels(picture, desc.Format, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
        texture->UnlockRect(0);
        if (!ok)
            return D3DERR_INVALIDCALL;
        return texture->GetLevelCount() > 1
                   ? D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_BOX)
                   : D3D_OK;
    });
}
