// The view over the real engine core and libqxutil32.so, headless: frames, the
// sky, picking, device loss and two games in one process.

#include "ViewFixture.h"

#include "BoardGeometry.h"
#include "ProgramFolder.h"
#include "TempProgramFolder.h"
#include "WindowRegistry.h"

#include <filesystem>

namespace torvane::test {
namespace {

class RealCoreTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        const std::filesystem::path built = std::filesystem::path(TORVANE_PROGRAM_DIR);
        if (!std::filesystem::exists(built / "libqxutil32.so")) GTEST_SKIP() << "no built engine library";
        IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!direct3d) GTEST_SKIP() << "no OpenGL context for the Direct3D-8-style layer";
        direct3d->Release();
        std::filesystem::copy_file(built / "libqxutil32.so", folder / "libqxutil32.so");
        std::filesystem::copy_file(std::filesystem::path(TORVANE_SOURCE_DIR) / "assets/shaders/common.shader",
                                   folder / "common.shader");
        previousFolder = ProgramFolder();
        SetProgramFolder(folder.path());
        SetEngineMaker({});
        GameSettings().Trees = 0;
    }
    void TearDown() override {
        ViewTest::TearDown();
        if (!previousFolder.empty()) SetProgramFolder(previousFolder);
    }
    uint32_t Pixel(const frmENGINE& view, int x, int y) {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (!d3d8gl::GetLastFrame(view.WindowHandle(), pixels, width, height)) return 0xDEADBEEF;
        return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
    }
    void EndGame(frmENGINE& view) {
        view.EndView();
        view.FramePass();
        QCoreApplication::processEvents();
    }

    TempProgramFolder folder;
    std::filesystem::path previousFolder;
};

bool Near(uint32_t colour, uint32_t want, int tolerance = 3) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(colour >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST_F(RealCoreTest, FirstFrameShowsTheSkyAtTheViewsSize) {
    frmENGINE& view = Start();
    ASSERT_TRUE(view.ViewRunning()) << (messages.empty() ? "" : messages.front());
    view.CameraY = 14;
    view.FramePass();
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(d3d8gl::GetLastFrame(view.WindowHandle(), pixels, width, height));
    EXPECT_EQ(width, 802);
    EXPECT_EQ(height, 585);
    for (int x : {10, 401, 790}) EXPECT_TRUE(Near(Pixel(view, x, 2), 0x0099FF)) << std::hex << Pixel(view, x, 2);
    EXPECT_FALSE(view.LastFrame().isNull());
    EXPECT_TRUE(std::filesystem::exists(folder / "qx3d_debug.txt"));
    EndGame(view);
}

TEST_F(RealCoreTest, PointerOnTheBoardPicksALotAndOnTheSkyMisses) {
    frmENGINE& view = Start();
    ASSERT_TRUE(view.ViewRunning());
    view.Selector = true;
    view.SetPointer({401, 292});
    view.FramePass();
    // The camera at (0, 120, 0) looks at (0, 60, 20): the middle pixel meets the land at z 38.
    EXPECT_EQ(view.tempSelK, 0);
    EXPECT_EQ(panels.calls.empty(), false);
    const std::string hover = panels.calls.back();
    EXPECT_EQ(hover.rfind("SetQuickInfo", 0), 0u) << hover;

    view.Selector = false;
    view.CameraY = 14;
    view.SetPointer({401, 1});
    const size_t calls = panels.calls.size();
    view.FramePass();
    EXPECT_EQ(panels.calls.size(), calls) << "a pick into the sky changes nothing";
    EndGame(view);
}

TEST_F(RealCoreTest, TheBoardComesBackAfterADeviceLoss) {
    frmENGINE& view = Start();
    ASSERT_TRUE(view.ViewRunning());
    view.CameraY = 14;
    view.FramePass();
    d3d8gl::SetFrameSink(view.WindowHandle(), {});
    ASSERT_TRUE(view.InjectDeviceLossForTest());
    for (int pass = 0; pass < 3; ++pass) view.FramePass();
    EXPECT_TRUE(view.ViewRunning());
    EXPECT_TRUE(Near(Pixel(view, 401, 2), 0x0099FF)) << std::hex << Pixel(view, 401, 2);
    EndGame(view);
}

TEST_F(RealCoreTest, TwoGamesInOneProcess) {
    for (int map : {1, 2}) {
        GameSettings().SelectedMap = map;
        frmENGINE& view = Start();
        ASSERT_TRUE(view.ViewRunning()) << map;
        view.CameraY = 14;
        view.FramePass();
        EXPECT_TRUE(Near(Pixel(view, 401, 2), 0x0099FF)) << map;
        EndGame(view);
        EXPECT_FALSE(forms::IsLoaded<frmENGINE>());
    }
    EXPECT_EQ(lifecycle.calls, (std::vector<std::string>{"ViewStarted", "ViewEnded", "ViewStarted", "ViewEnded"}));
    const std::string log = folder.read("qx3d_debug.txt");
    EXPECT_NE(log.find("Successfully unloaded"), std::string::npos);
}

} // namespace
} // namespace torvane::test
