#pragma once

// A fresh library state for one test: the log going to a temporary file, and (on request)
// a real headless device made through QXSystem_CreateDevice.
#include "device/DeviceState.h"
#include "device/Log.h"
#include "device/QxDevice.h"

#include "TempProgramFolder.h"
#include "WindowRegistry.h"
#include "WindowedParameters.h"

#include <gtest/gtest.h>

#include <string>

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        qx::TheLog = qx::LogState{};
        StartLog((folder / "log.txt").string().c_str());
    }

    void TearDown() override {
        ReleaseAll();
        if (qx::CurrentDevice())
            ShutDownDevice();
        if (direct3d)
            direct3d->Release();
        if (window)
            d3d8gl::UnregisterWindow(window);
        qx::TheLog = qx::LogState{};
    }

    // Creates the library's device on a window of the given size; false when this machine
    // cannot make one.
    bool CreateDevice(int width = 64, int height = 64) {
        window = d3d8gl::RegisterWindow(width, height);
        direct3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!direct3d)
            return false;
        D3DPRESENT_PARAMETERS params = torvane::test::WindowedParameters(window, width, height);
        IDirect3DDevice8* device = nullptr;
        HRESULT hr =
            QXSystem_CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &params, &device, &direct3d);
        if (FAILED(hr) || !device)
            return false;
        device->Release(); // the test's own reference; the library keeps its one
        return true;
    }

    // Writes a file of the test's folder; its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        folder.write(name, bytes);
        return (folder / name).string();
    }

    std::string Log() const { return folder.exists("log.txt") ? folder.read("log.txt") : ""; }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    torvane::test::TempProgramFolder folder;
    IDirect3D8* direct3d = nullptr;
    HWND window = 0;
};

#define REQUIRE_DEVICE()                                                                           \
    do {                                                                                           \
        if (!CreateDevice())                                                                       \
            GTEST_SKIP() << "no Direct3D-8-style device on this machine yet";                      \
    } while (0)
