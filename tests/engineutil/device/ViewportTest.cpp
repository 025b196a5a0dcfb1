#include "DeviceFixture.h"

#include "DeviceLossHook.h"
#include "device/Viewports.h"

namespace {

using qxtest::PixelAt;

class ViewportTest : public qxtest::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(CreateDevice(), D3D_OK);
    }

    // Clears and presents a viewport; the colour in the middle of the frame its window got.
    uint32_t ShownColour(int32_t index) {
        EXPECT_EQ(Viewport_Clear(index, 0), 1);
        EXPECT_EQ(Viewport_Present(index, static_cast<HWND>(-1)), 0);
        int width = 0, height = 0;
        auto pixels = Frame(Viewport_GetHwnd(index), width, height);
        if (pixels.empty())
            return 0xDEADBEEF;
        return PixelAt(pixels, width, width / 2, height / 2);
    }
};

TEST_F(ViewportTest, EachViewportShowsItsOwnBackgroundInItsOwnWindow) {
    HWND left = d3d8gl::RegisterWindow(320, 240);
    HWND right = d3d8gl::RegisterWindow(200, 100);
    int32_t first = Viewport_Create(left, 0, "Left");
    int32_t second = Viewport_Create(right, 0, nullptr);
    ASSERT_EQ(first, 1);
    ASSERT_EQ(second, 2);
    Viewport_SetBackground(0, 0xFFFF0000);
    Viewport_SetBackground(first, 0xFF00FF00);
    Viewport_SetBackground(second, 0xFF0000FF);

    EXPECT_EQ(ShownColour(0), 0xFF0000u);
    EXPECT_EQ(ShownColour(first), 0x00FF00u);
    EXPECT_EQ(ShownColour(second), 0x0000FFu);
    EXPECT_EQ(ShownColour(0), 0xFF0000u);

    int width = 0, height = 0;
    Frame(right, width, height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    Frame(mainWindow, width, height);
    EXPECT_EQ(width, qxtest::kMainWidth);
    EXPECT_EQ(height, qxtest::kMainHeight);
}

TEST_F(ViewportTest, PresentWithoutClearShowsNothing) {
    EXPECT_EQ(Viewport_Present(0, static_cast<HWND>(-1)), 0);
    int width = 0, height = 0;
    EXPECT_TRUE(Frame(mainWindow, width, height).empty());
}

TEST_F(ViewportTest, PresentingAnotherViewportIsRefusedAndEndsTheScene) {
    HWND one = d3d8gl::RegisterWindow(40, 30);
    HWND two = d3d8gl::RegisterWindow(40, 30);
    ASSERT_EQ(Viewport_Create(one, 0, nullptr), 1);
    ASSERT_EQ(Viewport_Create(two, 0, nullptr), 2);
    EXPECT_EQ(Viewport_Clear(2, 0), 1);
    EXPECT_EQ(Viewport_Present(1, static_cast<HWND>(-1)), 0);
    EXPECT_TRUE(Logged("VIEWPORT MANAGER ERROR : Problem ! The current viewport isn't the same "
                       "than the presented viewport, can't render !"));
    int width = 0, height = 0;
    EXPECT_TRUE(Frame(one, width, height).empty());
    EXPECT_TRUE(Frame(two, width, height).empty());
    // The next frame begins a new scene normally.
    Viewport_SetBackground(2, 0xFF808080);
    EXPECT_EQ(ShownColour(2), 0x808080u);
}

TEST_F(ViewportTest, AnEmptyWindowIsRefusedWithoutKeepingARecord) {
    HWND empty = d3d8gl::RegisterWindow(0, 0);
    EXPECT_EQ(Viewport_Create(empty, 0, nullptr), 0);
    EXPECT_TRUE(Logged("VIEWPORT MANAGER ERROR : Viewport_Create : the width or the height is not "
                       "correct for the new viewport (hwnd " +
                       std::to_string(empty) + ", width : 0, height : 0)"));
    EXPECT_EQ(Viewport_GetHwnd(1), 0u);
    d3d8gl::ResizeWindow(empty, 64, 32);
    EXPECT_EQ(Viewport_Create(empty, 0, nullptr), 1);
    EXPECT_EQ(Log().find("is already used"), std::string::npos);
}

TEST_F(ViewportTest, AWindowIsUsedOnceAndFreedWithItsViewport) {
    HWND window = d3d8gl::RegisterWindow(64, 32);
    ASSERT_EQ(Viewport_Create(window, 0, nullptr), 1);
    EXPECT_EQ(Viewport_Create(window, 0, nullptr), 0);
    EXPECT_TRUE(Logged("VIEWPORT MANAGER ERROR : Viewport_Create : the hwnd " +
                       std::to_string(window) +
                       " is already used for the viewport 1. Specify another hwnd (control or "
                       "form) if you want to create a new viewport."));
    EXPECT_EQ(Viewport_Create(mainWindow, 0, nullptr), 0);

    EXPECT_EQ(Viewport_Destroy(1), 1);
    EXPECT_EQ(Viewport_Destroy(1), 0);
    EXPECT_EQ(Viewport_Create(window, 0, nullptr), 1);
    EXPECT_EQ(Viewport_Destroy(0), 0);
    EXPECT_TRUE(
        Logged("VIEWPORT MANAGER ERROR : Viewport_Destroy : you can't destroy the main viewport."));
}

TEST_F(ViewportTest, DestroyingTheCurrentViewportFallsBackToTheMainOne) {
    HWND window = d3d8gl::RegisterWindow(64, 32);
    ASSERT_EQ(Viewport_Create(window, 0, nullptr), 1);
    Viewport_Clear(1, 0);
    Viewport_Present(1, static_cast<HWND>(-1));
    EXPECT_EQ(Viewport_Destroy(1), 1);
    EXPECT_EQ(qx::TheViewports.CurrentViewport, 0);
    Viewport_SetBackground(0, 0xFF00FFFF);
    EXPECT_EQ(ShownColour(0), 0x00FFFFu);
}

TEST_F(ViewportTest, NamesDefaultToTheIndexAndAreFoundIgnoringCase) {
    HWND one = d3d8gl::RegisterWindow(8, 8);
    HWND two = d3d8gl::RegisterWindow(8, 8);
    HWND three = d3d8gl::RegisterWindow(8, 8);
    ASSERT_EQ(Viewport_Create(one, 0, nullptr), 1);
    ASSERT_EQ(Viewport_Create(two, 0, "Minimap"), 2);
    ASSERT_EQ(Viewport_Create(three, 0, ""), 3);
    char name[128];
    ASSERT_EQ(Viewport_GetName(3, name), 1);
    EXPECT_STREQ(name, "Viewport3");
    EXPECT_EQ(Viewport_GetViewportByName("viewport1"), 1);
    EXPECT_EQ(Viewport_GetViewportByName("MINIMAP"), 2);
    EXPECT_EQ(Viewport_GetViewportByName("nowhere"), 0);
    EXPECT_TRUE(Logged("VIEWPORT MANAGER ERROR : couldn't find the viewport 'nowhere' in the "
                       "viewport list."));

    // A destroyed viewport's name is found no more.
    Viewport_Destroy(2);
    EXPECT_EQ(Viewport_GetViewportByName("Minimap"), 0);

    std::string longName(300, 'n');
    EXPECT_EQ(Viewport_SetName(1, longName.c_str()), 1);
    Viewport_GetName(1, name);
    EXPECT_EQ(std::string(name), longName.substr(0, 127));
    EXPECT_EQ(Viewport_SetName(1, nullptr), 0);
    EXPECT_EQ(Viewport_GetName(1, nullptr), 0);
}

TEST_F(ViewportTest, BadIndexesAreRefusedEverywhere) {
    const int32_t count = qx::TheViewports.Viewports.Count;
    for (int32_t index : {-1, count, count + 5}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Viewport_SetParameters(index, 1), 0);
        EXPECT_EQ(Viewport_SetBackground(index, 0), 0);
        EXPECT_EQ(Viewport_SetTargetArea(index, 0, 0, 1, 1), 0);
        EXPECT_EQ(Viewport_Resize(index, 0), 0);
        EXPECT_EQ(Viewport_OnLost(index), 0);
        EXPECT_EQ(Viewport_OnReset(index), 0);
        EXPECT_EQ(Viewport_GetWidth(index), 0);
        EXPECT_EQ(Viewport_GetHwnd(index), 0u);
        EXPECT_EQ(Viewport_Destroy(index), 0);
        EXPECT_EQ(Viewport_Clear(index, 0), 0);
        EXPECT_EQ(qx::TheViewports.SceneBegun, 0);
    }
}

TEST_F(ViewportTest, ResizeFollowsTheWindow) {
    HWND window = d3d8gl::RegisterWindow(100, 80);
    ASSERT_EQ(Viewport_Create(window, 0, nullptr), 1);
    d3d8gl::ResizeWindow(window, 300, 200);
    EXPECT_EQ(Viewport_Resize(1, 0), 1);
    EXPECT_EQ(Viewport_GetWidth(1), 300);
    EXPECT_EQ(Viewport_GetHeight(1), 200);
    Viewport_SetBackground(1, 0xFF204060);
    EXPECT_EQ(ShownColour(1), 0x204060u);
    int width = 0, height = 0;
    auto pixels = Frame(window, width, height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    EXPECT_EQ(PixelAt(pixels, width, 299, 199), 0x204060u);
}

TEST_F(ViewportTest, ViewportsWithOptionsFollowTheirWindowWhenMadeCurrent) {
    HWND window = d3d8gl::RegisterWindow(100, 80);
    ASSERT_EQ(Viewport_Create(window, 0, nullptr), 1);
    EXPECT_EQ(Viewport_SetParameters(1, 1), 1);
    d3d8gl::ResizeWindow(window, 120, 90);
    ShownColour(1);
    EXPECT_EQ(Viewport_GetWidth(1), 120);
    EXPECT_EQ(Viewport_GetHeight(1), 90);
}

TEST_F(ViewportTest, ALostDeviceIsWaitedForThenReset) {
    HWND window = d3d8gl::RegisterWindow(64, 48);
    ASSERT_EQ(Viewport_Create(window, 0, nullptr), 1);
    ASSERT_TRUE(d3d8gl::testhooks::InjectDeviceLoss(engineDevice));

    // Lost: the frame is not shown, the window goes down, the surfaces are let go.
    Viewport_Clear(0, 0);
    EXPECT_EQ(Viewport_Present(0, static_cast<HWND>(-1)), 0);
    EXPECT_TRUE(d3d8gl::IsWindowMinimized(mainWindow));
    EXPECT_EQ(qx::TheViewports.Viewports.Records[0].BackBuffer, nullptr);
    EXPECT_EQ(qx::TheViewports.Viewports.Records[1].SwapChain, nullptr);
    EXPECT_EQ(qxtest::RecordedSleeps().back(), 2000u);

    // Not yet reset: the engine core is told to reset, and the window comes back.
    Viewport_Clear(0, 0);
    EXPECT_EQ(Viewport_Present(0, static_cast<HWND>(-1)), 1);
    EXPECT_FALSE(d3d8gl::IsWindowMinimized(mainWindow));

    // The engine core's reset sequence brings every viewport back.
    Viewport_OnLostAll();
    EXPECT_EQ(Viewport_ResetDevice(&parameters), 1);
    Viewport_OnResetAll();
    Viewport_SetBackground(0, 0xFFFFFF00);
    Viewport_SetBackground(1, 0xFFFF00FF);
    EXPECT_EQ(ShownColour(0), 0xFFFF00u);
    EXPECT_EQ(ShownColour(1), 0xFF00FFu);
}

// Each way of remaking the main viewport's surfaces while a smaller viewport is current: the
// main one must keep drawing into its own window with the device's own depth surface.
TEST_F(ViewportTest, TheMainViewportKeepsItsOwnDepthWhenRemadeWhileAnotherIsCurrent) {
    const struct {
        const char* name;
        void (*remake)(HWND mainWindow);
    } triggers[] = {
        {"resize",
         [](HWND mainWindow) {
             d3d8gl::ResizeWindow(mainWindow, qxtest::kMainWidth - 2, qxtest::kMainHeight - 5);
             EXPECT_EQ(Viewport_Resize(0, 0), 1);
         }},
        {"lost and reset",
         [](HWND) {
             Viewport_OnLost(0);
             EXPECT_EQ(Viewport_OnReset(0), 1);
         }},
        {"all lost and reset",
         [](HWND) {
             Viewport_OnLostAll();
             Viewport_OnResetAll();
         }},
    };
    HWND small = d3d8gl::RegisterWindow(64, 48);
    ASSERT_EQ(Viewport_Create(small, 0, nullptr), 1);
    IDirect3DSurface8* ownDepth = nullptr;
    ASSERT_EQ(engineDevice->GetDepthStencilSurface(&ownDepth), D3D_OK);
    uint32_t colour = 0xFF102030;
    for (const auto& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        Viewport_SetBackground(1, 0xFF00FF00);
        EXPECT_EQ(ShownColour(1), 0x00FF00u);
        trigger.remake(mainWindow);
        EXPECT_EQ(qx::TheViewports.Viewports.Records[0].DepthSurface, ownDepth);
        colour += 0x00010101;
        Viewport_SetBackground(0, colour);
        EXPECT_EQ(ShownColour(0), colour & 0xFFFFFFu);
        EXPECT_EQ(Log().find("can't render into the viewport"), std::string::npos);
    }
    ownDepth->Release();
}

TEST_F(ViewportTest, ARefusedSwitchOfSurfacesIsReportedAndKeepsTheCurrentViewport) {
    HWND small = d3d8gl::RegisterWindow(64, 48);
    ASSERT_EQ(Viewport_Create(small, 0, nullptr), 1);
    Viewport_SetBackground(1, 0xFF00FF00);
    EXPECT_EQ(ShownColour(1), 0x00FF00u);
    // A depth surface smaller than the main back buffer: the device refuses the pair.
    qx::ViewportSlot& main = qx::TheViewports.Viewports.Records[0];
    IDirect3DSurface8* tooSmall = nullptr;
    ASSERT_EQ(engineDevice->CreateDepthStencilSurface(8, 8, parameters.AutoDepthStencilFormat,
                                                      D3DMULTISAMPLE_NONE, &tooSmall),
              D3D_OK);
    main.DepthSurface->Release();
    main.DepthSurface = tooSmall;

    EXPECT_EQ(Viewport_Clear(0, 0), 0);
    EXPECT_TRUE(Logged("VIEWPORT MANAGER ERROR : Viewport_Clear : can't render into the viewport "
                       "0, its surfaces were refused. dx error : " +
                       std::to_string(D3DERR_INVALIDCALL)));
    EXPECT_EQ(qx::TheViewports.CurrentViewport, 1);
    EXPECT_EQ(qx::TheViewports.SceneBegun, 0);
}

TEST_F(ViewportTest, ResetToANewSizeResizesTheMainViewport) {
    Viewport_OnLostAll();
    D3DPRESENT_PARAMETERS bigger = parameters;
    bigger.BackBufferWidth = 1024;
    bigger.BackBufferHeight = 768;
    d3d8gl::ResizeWindow(mainWindow, 1024, 768);
    EXPECT_EQ(Viewport_ResetDevice(&bigger), 1);
    Viewport_OnResetAll();
    EXPECT_EQ(Viewport_GetWidth(0), 1024);
    Viewport_SetBackground(0, 0xFF010203);
    EXPECT_EQ(ShownColour(0), 0x010203u);
    int width = 0, height = 0;
    Frame(mainWindow, width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_EQ(Viewport_ResetDevice(nullptr), 0);
}

TEST_F(ViewportTest, CameraMatricesAreKept) {
    D3DMATRIX view{}, projection{};
    view.m[3][0] = 5.0f;
    projection.m[2][3] = 1.0f;
    EXPECT_EQ(Viewport_SetCamera(&view, &projection), 1);
    EXPECT_EQ(qx::TheViewports.ViewMatrix.m[3][0], 5.0f);
    EXPECT_EQ(qx::TheViewports.ProjectionMatrix.m[2][3], 1.0f);
    EXPECT_EQ(Viewport_SetCamera(nullptr, &projection), 0);
}

TEST_F(ViewportTest, UnloadAllEmptiesTheTableAndLetsGoOfTheSurfaces) {
    HWND window = d3d8gl::RegisterWindow(64, 48);
    ASSERT_EQ(Viewport_Create(window, 0, nullptr), 1);
    EXPECT_EQ(Viewport_UnloadAll(), 1);
    EXPECT_EQ(qx::TheViewports.Viewports.Count, 0);
    EXPECT_EQ(Viewport_Clear(0, 0), 0);
    // Only the engine core's and the library's references on the device remain, and those of
    // the default bump texture, the frame-rate counter's texture and vertex buffer, and the
    // sky sphere's vertex and index buffers.
    engineDevice->AddRef();
    EXPECT_EQ(engineDevice->Release(), 7u);
}

} // namespace
