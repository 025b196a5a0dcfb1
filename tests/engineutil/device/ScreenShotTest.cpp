#include "DeviceFixture.h"

#include <fstream>
#include <iterator>

namespace {

uint32_t Read32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// An uncompressed 24- or 32-bit BMP as read back from disk.
struct Bmp {
    int32_t width = 0;
    int32_t height = 0; // negative: rows top-down
    uint16_t bitsPerPixel = 0;
    uint32_t pixelOffset = 0;
    std::vector<unsigned char> bytes;

    // 0xRRGGBB of a pixel counted from the top-left corner.
    uint32_t Pixel(int x, int y) const {
        uint32_t pixelBytes = bitsPerPixel / 8u;
        uint32_t rowBytes = (static_cast<uint32_t>(width) * pixelBytes + 3) & ~3u;
        int32_t rows = height < 0 ? -height : height;
        int32_t stored = height < 0 ? y : rows - 1 - y;
        std::size_t at = pixelOffset + static_cast<std::size_t>(stored) * rowBytes + x * pixelBytes;
        return bytes[at + 2] << 16 | bytes[at + 1] << 8 | bytes[at];
    }
};

Bmp ReadBmp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    Bmp bmp;
    bmp.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bmp.bytes.size() < 54 || bmp.bytes[0] != 'B' || bmp.bytes[1] != 'M')
        return {};
    bmp.pixelOffset = Read32(bmp.bytes, 10);
    bmp.width = static_cast<int32_t>(Read32(bmp.bytes, 18));
    bmp.height = static_cast<int32_t>(Read32(bmp.bytes, 22));
    bmp.bitsPerPixel = static_cast<uint16_t>(bmp.bytes[28] | bmp.bytes[29] << 8);
    uint32_t rowBytes = (static_cast<uint32_t>(bmp.width) * (bmp.bitsPerPixel / 8u) + 3) & ~3u;
    if ((bmp.bitsPerPixel != 24 && bmp.bitsPerPixel != 32) ||
        bmp.bytes.size() < bmp.pixelOffset + rowBytes * std::abs(bmp.height))
        return {};
    return bmp;
}

// Red, green and blue each within a few steps of the expected 0xRRGGBB.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((actual >> shift) & 255) - int((expected >> shift) & 255)) > 3)
            return ::testing::AssertionFailure()
                   << std::hex << "0x" << actual << " is not near 0x" << expected;
    return ::testing::AssertionSuccess();
}

class ScreenShotTest : public qxtest::DeviceFixture {
protected:
    // Clears the main viewport to background and shows it in its window.
    static void ShowBackground(D3DCOLOR background) {
        Viewport_SetBackground(0, background);
        Viewport_Clear(0, 0);
        Viewport_Present(0, static_cast<HWND>(-1));
    }
    // Saves a screenshot at path and reads it back; it must have the given (by default the main
    // window's) size.
    static void TakeShot(const std::string& path, Bmp& bmp, int width = qxtest::kMainWidth,
                         int height = qxtest::kMainHeight) {
        ASSERT_EQ(QXUtils_ScreenShot(path.c_str()), 0);
        bmp = ReadBmp(path);
        EXPECT_EQ(bmp.width, width);
        ASSERT_EQ(std::abs(bmp.height), height);
    }
};

TEST_F(ScreenShotTest, SavesTheLastShownFrameOfTheWindowAsABitmap) {
    ASSERT_EQ(CreateDevice(), D3D_OK);
    ShowBackground(0xFF3366CC);
    const std::string path = (folder / "shot.bmp").string();
    Bmp bmp;
    ASSERT_NO_FATAL_FAILURE(TakeShot(path, bmp));
    EXPECT_TRUE(Logged("SCREENSHOT : Saved as " + path));
    EXPECT_EQ(bmp.Pixel(401, 292), 0x3366CCu);
    EXPECT_EQ(bmp.Pixel(0, 0), 0x3366CCu);
    EXPECT_EQ(bmp.Pixel(801, 584), 0x3366CCu);
}

TEST_F(ScreenShotTest, AWindowAnywhereOnTheScreenIsCutOutOfIt) {
    ASSERT_EQ(CreateDevice(), D3D_OK);
    d3d8gl::SetWindowPosition(mainWindow, 700, 400);
    ShowBackground(0xFF11AA55);
    Bmp bmp;
    ASSERT_NO_FATAL_FAILURE(TakeShot((folder / "shot.bmp").string(), bmp));
    EXPECT_EQ(bmp.Pixel(0, 0), 0x11AA55u);
    EXPECT_EQ(bmp.Pixel(801, 584), 0x11AA55u);
}

// The screen shows every window; the shot is cut out where the current viewport's window lies,
// here over a part of the main window.
TEST_F(ScreenShotTest, TheCurrentViewportsWindowIsCutOutOfTheScreen) {
    ASSERT_EQ(CreateDevice(), D3D_OK);
    ShowBackground(0xFF224488);
    HWND other = d3d8gl::RegisterWindow(120, 90);
    d3d8gl::SetWindowPosition(other, 300, 200);
    ASSERT_EQ(Viewport_Create(other, 0, nullptr), 1);
    Viewport_SetBackground(1, 0xFF00FF00);
    Viewport_Clear(1, 0);
    Viewport_Present(1, static_cast<HWND>(-1));
    Bmp bmp;
    ASSERT_NO_FATAL_FAILURE(TakeShot((folder / "other.bmp").string(), bmp, 120, 90));
    EXPECT_EQ(bmp.Pixel(0, 0), 0x00FF00u);
    EXPECT_EQ(bmp.Pixel(119, 89), 0x00FF00u);

    Viewport_Clear(0, 0);
    Viewport_Present(0, static_cast<HWND>(-1));
    ASSERT_NO_FATAL_FAILURE(TakeShot((folder / "main.bmp").string(), bmp));
    EXPECT_EQ(bmp.Pixel(299, 199), 0x224488u);
    EXPECT_EQ(bmp.Pixel(300, 200), 0x00FF00u); // the other window lies over the main one
    EXPECT_EQ(bmp.Pixel(420, 290), 0x224488u);
    d3d8gl::SetWindowVisible(other, false);
    ASSERT_NO_FATAL_FAILURE(TakeShot((folder / "hidden.bmp").string(), bmp));
    EXPECT_EQ(bmp.Pixel(300, 200), 0x224488u);
}

// A window shows its frame stretched over its client area, also when the viewport has not
// followed a change of the window's size: the screen, and so every shot, shows it that way.
TEST_F(ScreenShotTest, AViewportsFrameIsScaledToItsWindow) {
    ASSERT_EQ(CreateDevice(), D3D_OK);
    ShowBackground(0xFF224488);
    HWND other = d3d8gl::RegisterWindow(160, 120);
    d3d8gl::SetWindowPosition(other, 300, 200);
    ASSERT_EQ(Viewport_Create(other, 0, nullptr), 1);
    // A frame of four quarters, so a crop and a scaled copy tell apart.
    Viewport_Clear(1, 0);
    const std::pair<D3DRECT, D3DCOLOR> quarters[] = {{{0, 0, 80, 60}, 0xFFFF0000},
                                                     {{80, 0, 160, 60}, 0xFF00FF00},
                                                     {{0, 60, 80, 120}, 0xFF0000FF},
                                                     {{80, 60, 160, 120}, 0xFFFFFF00}};
    for (const auto& [rect, colour] : quarters)
        qx::CurrentDevice()->Clear(1, &rect, D3DCLEAR_TARGET, colour, 1.0f, 0);
    Viewport_Present(1, static_cast<HWND>(-1));

    struct Case {
        int width, height;
    };
    for (const Case size : {Case{80, 60}, Case{240, 180}}) {
        SCOPED_TRACE(size.width);
        d3d8gl::ResizeWindow(other, size.width, size.height);
        Bmp bmp;
        ASSERT_NO_FATAL_FAILURE(
            TakeShot((folder / "viewport.bmp").string(), bmp, size.width, size.height));
        const int right = size.width - 1, bottom = size.height - 1;
        EXPECT_TRUE(Near(bmp.Pixel(0, 0), 0xFF0000));
        EXPECT_TRUE(Near(bmp.Pixel(right, 0), 0x00FF00));
        EXPECT_TRUE(Near(bmp.Pixel(0, bottom), 0x0000FF));
        EXPECT_TRUE(Near(bmp.Pixel(right, bottom), 0xFFFF00));
        EXPECT_TRUE(Near(bmp.Pixel(size.width / 2 - 1, size.height / 2 - 1), 0xFF0000));
        EXPECT_TRUE(Near(bmp.Pixel(size.width / 2, size.height / 2), 0xFFFF00));
    }

    // Shrunk again, the window leaves the main window's frame around it as it was.
    d3d8gl::ResizeWindow(other, 80, 60);
    Viewport_Clear(0, 0);
    Viewport_Present(0, static_cast<HWND>(-1));
    Bmp bmp;
    ASSERT_NO_FATAL_FAILURE(TakeShot((folder / "main.bmp").string(), bmp));
    EXPECT_TRUE(Near(bmp.Pixel(379, 259), 0xFFFF00));
    for (const auto& [x, y] : {std::pair{380, 200}, {300, 260}, {380, 260}, {459, 319}})
        EXPECT_TRUE(Near(bmp.Pixel(x, y), 0x224488)) << x << ", " << y;
}

TEST_F(ScreenShotTest, InFullScreenTheWholeBackBufferIsSaved) {
    parameters.Windowed = FALSE;
    ASSERT_EQ(CreateDevice(), D3D_OK);
    ShowBackground(0xFF445566);
    Bmp bmp;
    ASSERT_NO_FATAL_FAILURE(TakeShot((folder / "full.bmp").string(), bmp));
    EXPECT_EQ(bmp.Pixel(400, 300), 0x445566u);
}

TEST_F(ScreenShotTest, WindowsWrittenTheWindowsWayLandInTheirFolder) {
    ASSERT_EQ(CreateDevice(), D3D_OK);
    Viewport_Clear(0, 0);
    Viewport_Present(0, static_cast<HWND>(-1));
    folder.write("Shots/keep.txt", "");
    std::string path = folder.path().string() + "\\shots\\one.bmp";
    ASSERT_EQ(QXUtils_ScreenShot(path.c_str()), 0);
    EXPECT_EQ(ReadBmp(folder / "Shots/one.bmp").width, qxtest::kMainWidth);
}

TEST_F(ScreenShotTest, RefusalsAreLoggedAndSaveNothing) {
    EXPECT_EQ(QXUtils_ScreenShot(nullptr), 1);
    EXPECT_TRUE(Logged("SCREENSHOT : No filename specified, can't create screenshotfile"));
    std::string path = (folder / "shot.bmp").string();
    EXPECT_EQ(QXUtils_ScreenShot(path.c_str()), 1);
    EXPECT_TRUE(Logged("SCREENSHOT : No 3D device found, can't take screenshot. Initialize the "
                       "engine before !"));

    ASSERT_EQ(CreateDevice(), D3D_OK);
    Viewport_Clear(0, 0);
    Viewport_Present(0, static_cast<HWND>(-1));
    std::string unwritable = (folder / "missing/folder/shot.bmp").string();
    EXPECT_EQ(QXUtils_ScreenShot(unwritable.c_str()), 1);
    EXPECT_NE(Log().find("| SCREENSHOT : Couldn't write the file " + unwritable + ", dx error : "),
              std::string::npos);
    EXPECT_FALSE(folder.exists("shot.bmp"));
}

} // namespace
