// Plays the engine core: loads libqxutil32.so, makes the device through the exports, clears
// viewports on several windows and reads the frames back from the windows' sinks.
#include "D3D8.h"
#include "WindowRegistry.h"
#include "WindowedParameters.h"

#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

namespace {

class QxLibrary {
public:
    QxLibrary() : handle_(dlopen(QXUTIL_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~QxLibrary() {
        if (handle_)
            dlclose(handle_);
    }
    bool Loaded() const { return handle_ != nullptr; }
    void* Find(const char* name) const { return dlsym(handle_, name); }

    template <typename Function> Function* Get(const char* name) const {
        auto* function = reinterpret_cast<Function*>(Find(name));
        if (!function)
            ADD_FAILURE() << "missing export " << name;
        return function;
    }

private:
    void* handle_;
};

// What a window's sink last received: size and the middle pixel.
struct ShownFrame {
    int width = 0;
    int height = 0;
    uint32_t middle = 0;
    int frames = 0;
};

TEST(LibraryExportsTest, OnlyTheFlatExportsAreVisible) {
    QxLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    for (const char* name :
         {"StartLog", "AddLog", "QXSystem_CreateDevice", "SetDevice", "ShutDownDevice",
          "Viewport_Clear", "Viewport_Present", "QXUtils_ScreenShot", "GetDllVersion",
          "TextureFactory_StartRender", "TextureFactory_WriteFrameRate", "TextureFont_Render",
          "NormalFont_Create", "Screen2D_End", "TextureFactory_CreateBumpMap",
          "Terrain_Generate", "Terrain_GetHeight", "Terrain_RayPickingAll", "AStar_FindPath",
          "Terrain_LoadFromHeightData", "CheckEngineRegistration", "DeRegistration"})
        EXPECT_NE(library.Find(name), nullptr) << name;
    for (const char* name : {"ResizeBlock", "_ZN2qx11ResizeBlockEPPvmm", "_ZN2qx10FileExistsEPKc",
                             "_ZN2qx7TheLogE", "_ZN2qx12TheViewportsE", "OutputDebugStringA",
                             "CreateDIBSection", "_Z17OutputDebugStringAPKc"})
        EXPECT_EQ(library.Find(name), nullptr) << name;
}

TEST(LibraryExportsTest, TheEngineCoreDrawsFramesThroughTheExports) {
    QxLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d)
        GTEST_SKIP() << "no OpenGL context for the Direct3D-8-style layer";

    torvane::test::TempProgramFolder folder;
    std::string logPath = (folder / "engine.log").string();
    library.Get<int32_t(const char*)>("StartLog")(logPath.c_str());
    library.Get<int32_t()>("StartErrorHandler")();

    std::map<HWND, ShownFrame> shown;
    auto sink = [&shown](HWND window, const d3d8gl::FrameView& frame) {
        ShownFrame& record = shown[window];
        record.width = frame.width;
        record.height = frame.height;
        record.middle = frame.pixels[(frame.height / 2) * frame.width + frame.width / 2] & 0xFFFFFF;
        ++record.frames;
    };
    HWND mainWindow = d3d8gl::RegisterWindow(802, 585);
    HWND toolWindow = d3d8gl::RegisterWindow(256, 128);
    d3d8gl::SetFrameSink(mainWindow, sink);
    d3d8gl::SetFrameSink(toolWindow, sink);

    D3DPRESENT_PARAMETERS parameters = torvane::test::WindowedParameters(mainWindow, 802, 585);
    IDirect3DDevice8* device = nullptr;
    auto createDevice =
        library.Get<HRESULT(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                            IDirect3DDevice8**, IDirect3D8**)>("QXSystem_CreateDevice");
    ASSERT_EQ(createDevice(0, D3DDEVTYPE_HAL, mainWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                           &parameters, &device, &direct3d),
              D3D_OK);

    auto create = library.Get<int32_t(HWND, int32_t, const char*)>("Viewport_Create");
    auto setBackground = library.Get<int32_t(int32_t, D3DCOLOR)>("Viewport_SetBackground");
    auto clear = library.Get<int32_t(int32_t, int32_t)>("Viewport_Clear");
    auto present = library.Get<int32_t(int32_t, HWND)>("Viewport_Present");
    int32_t tool = create(toolWindow, 0, "Tool");
    ASSERT_EQ(tool, 1);
    setBackground(0, 0xFFC08040);
    setBackground(tool, 0xFF4080C0);
    for (int frame = 0; frame < 3; ++frame) {
        for (int32_t index : {0, tool}) {
            EXPECT_EQ(clear(index, 0), 1);
            EXPECT_EQ(present(index, static_cast<HWND>(-1)), 0);
        }
    }
    EXPECT_EQ(shown[mainWindow].frames, 3);
    EXPECT_EQ(shown[mainWindow].width, 802);
    EXPECT_EQ(shown[mainWindow].height, 585);
    EXPECT_EQ(shown[mainWindow].middle, 0xC08040u);
    EXPECT_EQ(shown[toolWindow].frames, 3);
    EXPECT_EQ(shown[toolWindow].width, 256);
    EXPECT_EQ(shown[toolWindow].middle, 0x4080C0u);

    EXPECT_EQ(library.Get<int32_t()>("ReleaseAll")(), 1);
    device->Release();
    EXPECT_EQ(library.Get<int32_t()>("ShutDownDevice")(), 0);
    library.Get<int32_t()>("EndErrorHandler")();
    direct3d->Release();

    std::string log = folder.read("engine.log");
    EXPECT_NE(log.find("| VIEWPORT MANAGER : Main viewport initialized (802x585)\n"),
              std::string::npos);
    EXPECT_NE(log.find("| QUENYX 3D : Successfully unloaded !\n"), std::string::npos);
}

} // namespace
