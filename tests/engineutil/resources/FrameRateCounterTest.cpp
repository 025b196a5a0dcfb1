// The frame-rate counter: its glyph picture, its text drawn in red from x = 5, and the
// counter's objects across a device loss.
#include "resources/FrameRateCounter.h"
#include "resources/RenderSurfaces.h"

#include "LibraryFixture.h"

#include <vector>

namespace {

class FrameRate : public LibraryTest {
protected:
    // Red pixels of one frame's counter row (y 5 to 18), by column.
    std::vector<bool> RedColumns(int32_t rate) {
        Viewport_SetBackground(0, 0xFF000000u);
        Viewport_Clear(0, 0);
        EXPECT_EQ(TextureFactory_WriteFrameRate(rate), 1);
        Viewport_Present(0, -1);
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        d3d8gl::GetLastFrame(window, pixels, width, height);
        std::vector<bool> red(size_t(width), false);
        for (int y = 5; y < 19; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t p = pixels[size_t(y) * width + x];
                if ((p >> 16 & 0xFF) > 128 && (p >> 8 & 0xFF) < 64 && (p & 0xFF) < 64)
                    red[size_t(x)] = true;
            }
        return red;
    }
};

int firstRed(const std::vector<bool>& columns) {
    for (size_t x = 0; x < columns.size(); ++x)
        if (columns[x])
            return int(x);
    return -1;
}

} // namespace

TEST(FrameRateGlyphs, WhiteGlyphsOnBlackInsideTheirBoxes) {
    static uint32_t pixels[16][256];
    qx::DrawFrameRateGlyphs(pixels);
    // The digit 1's box is (12, 1) to (22, 15); nothing white lies right of the S at 148.
    int whiteInOne = 0;
    for (int y = 1; y < 15; ++y)
        for (int x = 12; x < 22; ++x)
            whiteInOne += pixels[y][x] == 0xFFFFFFFFu;
    EXPECT_GT(whiteInOne, 10);
    for (int y = 0; y < 16; ++y)
        for (int x = 148; x < 256; ++x)
            ASSERT_EQ(pixels[y][x], 0xFF000000u);
}

TEST_F(FrameRate, DrawsTheRateInRedFromXFiveAndAgainFromOneBuild) {
    REQUIRE_DEVICE();
    ASSERT_NE(qx::TheFrameRateCounter.Texture, nullptr);
    std::vector<bool> first = RedColumns(60);
    EXPECT_EQ(qx::TheFrameRateCounter.GlyphCount, 5); // 6, 0, F, P, S
    int start = firstRed(first);
    EXPECT_GE(start, 5);
    EXPECT_LE(start, 8);
    EXPECT_EQ(RedColumns(60), first);
    EXPECT_EQ(qx::TheFrameRateCounter.LastDrawn, 60);
}

TEST_F(FrameRate, ZeroFirstDrawsNothingAndAMinusHasNoGlyph) {
    REQUIRE_DEVICE();
    EXPECT_EQ(firstRed(RedColumns(0)), -1);
    RedColumns(-5);
    EXPECT_EQ(qx::TheFrameRateCounter.GlyphCount, 4); // 5, F, P, S
}

TEST_F(FrameRate, BufferComesBackAfterAReset) {
    REQUIRE_DEVICE();
    RedColumns(30);
    TextureFactory_OnLostAll();
    EXPECT_EQ(qx::TheFrameRateCounter.Buffer, nullptr);
    EXPECT_EQ(TextureFactory_WriteFrameRate(30), 1);
    ASSERT_EQ(TextureFactory_OnResetAll(), 1);
    EXPECT_GE(firstRed(RedColumns(30)), 5);
}

TEST_F(FrameRate, NeverBuiltCounterDrawsNothing) {
    qx::ReleaseFrameRateCounter();
    EXPECT_EQ(TextureFactory_WriteFrameRate(60), 1);
}
