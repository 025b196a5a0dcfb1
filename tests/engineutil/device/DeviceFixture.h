#pragma once

// A device made the way the engine core makes it, on a registered window, with the log in a
// fresh folder, the clock fixed and the waits recorded instead of slept.
#include "device/Clock.h"
#include "device/DeviceState.h"
#include "device/Log.h"
#include "device/QxDevice.h"

#include "TempProgramFolder.h"
#include "WindowRegistry.h"
#include "WindowedParameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qxtest {

constexpr int kMainWidth = 802;
constexpr int kMainHeight = 585;

inline std::vector<uint32_t>& RecordedSleeps() {
    static std::vector<uint32_t> sleeps;
    return sleeps;
}

inline std::tm FixedTime() {
    std::tm time{};
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 17;
    return time;
}

// The colour of a frame's pixel, alpha ignored.
inline uint32_t PixelAt(const std::vector<uint32_t>& pixels, int width, int x, int y) {
    return pixels[static_cast<size_t>(y) * width + x] & 0x00FFFFFFu;
}

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qx::TheLog = qx::LogState{};
        qx::SetWallClock(FixedTime);
        RecordedSleeps().clear();
        qx::SetSleepFunction([](uint32_t milliseconds) { RecordedSleeps().push_back(milliseconds); });
        logPath = (folder / "qx3d_debug.txt").string();
        StartLog(logPath.c_str());

        direct3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!direct3d)
            GTEST_SKIP() << "no OpenGL context for the Direct3D-8-style layer";
        mainWindow = d3d8gl::RegisterWindow(kMainWidth, kMainHeight);
        parameters = torvane::test::WindowedParameters(mainWindow, kMainWidth, kMainHeight);
    }

    void TearDown() override {
        if (direct3d) {
            ReleaseAll();
            if (engineDevice)
                engineDevice->Release();
            ShutDownDevice();
            direct3d->Release();
        }
        qx::TheEngineSettings = qx::EngineSettings{};
        qx::TheDevice = qx::DeviceState{};
        qx::SetSleepFunction(nullptr);
        qx::SetWallClock(nullptr);
    }

    HRESULT CreateDevice() {
        if (engineDevice) {
            engineDevice->Release();
            engineDevice = nullptr;
        }
        return QXSystem_CreateDevice(0, D3DDEVTYPE_HAL, mainWindow,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                     &engineDevice, &direct3d);
    }

    std::string Log() const { return folder.read("qx3d_debug.txt"); }
    bool Logged(const std::string& text) const {
        return Log().find("| " + text + "\n") != std::string::npos;
    }

    // The last frame shown in a window; empty when none was.
    std::vector<uint32_t> Frame(HWND window, int& width, int& height) const {
        std::vector<uint32_t> pixels;
        width = height = 0;
        d3d8gl::GetLastFrame(window, pixels, width, height);
        return pixels;
    }

    torvane::test::TempProgramFolder folder;
    std::string logPath;
    IDirect3D8* direct3d = nullptr;
    IDirect3DDevice8* engineDevice = nullptr; // the engine core's own reference
    HWND mainWindow = 0;
    D3DPRESENT_PARAMETERS parameters{};
};

} // namespace qxtest
