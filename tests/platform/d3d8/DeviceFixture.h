// A device on a registered window, and pixel probes of what it presents.
#pragma once

#include "D3D8.h"
#include "WindowedParameters.h"
#include "WindowRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class DeviceTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) {
            GTEST_SKIP() << "no OpenGL context on this machine";
        }
        window = d3d8gl::RegisterWindow(kWidth, kHeight);
        params = torvane::test::WindowedParameters(window, kWidth, kHeight);
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
    }

    void TearDown() override {
        if (device) {
            EXPECT_EQ(device->Release(), 0u) << "objects left alive";
        }
        if (d3d)
            d3d->Release();
        if (window)
            d3d8gl::UnregisterWindow(window);
    }


    // Presents and returns the frame the window received.
    std::vector<uint32_t> PresentFrame() {
        EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(d3d8gl::GetLastFrame(window, pixels, w, h));
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& frame, int x, int y) {
        return frame[size_t(y) * kWidth + x];
    }

    // The front buffer read into a surface of the display mode's size; screenWidth is its width.
    std::vector<uint32_t> FrontBuffer(int& screenWidth) {
        D3DDISPLAYMODE mode{};
        device->GetDisplayMode(&mode);
        screenWidth = int(mode.Width);
        std::vector<uint32_t> pixels;
        IDirect3DSurface8* screen = nullptr;
        if (device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &screen) != D3D_OK)
            return pixels;
        D3DLOCKED_RECT locked{};
        if (device->GetFrontBuffer(screen) == D3D_OK &&
            screen->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            for (UINT y = 0; y < mode.Height; ++y) {
                const auto* row =
                    static_cast<const uint32_t*>(locked.pBits) + size_t(y) * locked.Pitch / 4;
                pixels.insert(pixels.end(), row, row + mode.Width);
            }
            screen->UnlockRect();
        }
        screen->Release();
        return pixels;
    }

    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    HWND window = 0;
    D3DPRESENT_PARAMETERS params{};
};

// Writes the bytes into a vertex or index buffer from its start.
template <class Buffer> void FillBuffer(Buffer* buffer, const void* bytes, size_t size) {
    BYTE* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, UINT(size), &data, 0), D3D_OK);
    std::memcpy(data, bytes, size);
    buffer->Unlock();
}

inline int Channel(uint32_t color, int shift) {
    return int((color >> shift) & 255);
}

// Red, green and blue as six hex digits, "0x2800FF". (A stream manipulator would not last:
// an AssertionResult formats every value it is given on a stream of its own.)
inline std::string HexColor(uint32_t color) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", unsigned(color & 0xFFFFFF));
    return text;
}

// Red, green and blue each within the tolerance.
inline ::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int tolerance = 3) {
    for (int shift : {16, 8, 0})
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance)
            return ::testing::AssertionFailure()
                   << HexColor(actual) << " is not near " << HexColor(expected);
    return ::testing::AssertionSuccess();
}

inline int Brightness(uint32_t color) {
    return Channel(color, 16) + Channel(color, 8) + Channel(color, 0);
}
