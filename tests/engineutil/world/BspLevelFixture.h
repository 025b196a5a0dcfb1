#pragma once

// What the level tests share: a level written into the test's folder and loaded into a new
// record, a camera placed in the file's own Z-up space, and a frame drawn on the headless
// device.
#include "device/DeviceState.h"
#include "device/Viewports.h"
#include "models/Culling.h"
#include "resources/LibraryFixture.h"
#include "world/BspLevels.h"
#include "world/PakArchives.h"
#include "world/WadPackages.h"

#include "BspCamera.h"
#include "BspWriter.h"

#include "Image.h"

#include <cstdint>
#include <string>
#include <vector>

// A BMP file of 2 x 2 texels of one colour.
inline std::string bmp(uint32_t colour) {
    const auto bytes = d3dx::encodeBmp(d3dx::Image(2, 2, colour), false);
    return std::string(bytes.begin(), bytes.end());
}

class BspLevelTest : public LibraryTest {
protected:
    void TearDown() override {
        BSPSystem_DestroyAll();
        WAD_CloseAll();
        Archive_CloseAll();
        Archive_RemoveTempFiles();
        LibraryTest::TearDown();
    }

    // A new level record loaded from the file; -1 when the load failed.
    int32_t load(const bsptest::File& file, const char* textureDirectory = nullptr,
                 int32_t byNumber = 0, const std::string& name = "room.bsp") {
        return load(file.bytes(), textureDirectory, byNumber, name);
    }
    int32_t load(const std::string& bytes, const char* textureDirectory = nullptr,
                 int32_t byNumber = 0, const std::string& name = "room.bsp") {
        folder.write(name, bytes);
        const int32_t index = BSPSystem_Create();
        return BSPSystem_Load(index, (folder / name).string().c_str(), 0, 0, textureDirectory,
                              byNumber)
                   ? index
                   : -1;
    }

    BSPLevel& level(int32_t index) { return qx::BSPLevels().Records[index]; }

    // A camera at a point of the file's Z-up space looking along a direction of it (+x unless
    // told).
    void lookFrom(float x, float y, float z, float dx = 1, float dy = 0, float dz = 0) {
        bsptest::LookFrom(x, y, z, dx, dy, dz);
    }

    // Draws one frame of every level and returns the centre pixel (0xAARRGGBB).
    uint32_t drawFrame() {
        IDirect3DDevice8* device = qx::CurrentDevice();
        Viewport_SetBackground(0, 0xFF000000u);
        EXPECT_EQ(Viewport_Clear(0, 0), 1);
        device->SetTransform(D3DTS_VIEW, &qx::TheViewports.ViewMatrix);
        device->SetTransform(D3DTS_PROJECTION, &qx::TheViewports.ProjectionMatrix);
        device->SetRenderState(D3DRS_ZENABLE, 1);
        BSPSystem_RenderAll();
        Viewport_Present(0, HWND(0xFFFFFFFF));
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (!d3d8gl::GetLastFrame(window, pixels, width, height) || pixels.empty())
            return 0xDEADBEEF;
        return pixels[size_t(height / 2) * size_t(width) + size_t(width / 2)];
    }

    // How many times the log holds a text.
    size_t logged(const std::string& text) const {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
};
