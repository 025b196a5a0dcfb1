// GDI text over FreeType: geometry only (extents, rows drawn, scale), never Windows' pixels.
#include "GdiText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Canvas {
    Canvas(int width, int height) {
        context = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        // The negative height makes row 0 the top one, so at can index the bits directly; 32-bit
        // rows need no padding.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(context, bitmap);
        this->width = width;
        this->height = height;
    }
    ~Canvas() {
        DeleteObject(bitmap);
        DeleteDC(context);
    }
    // Coordinates are not checked, so callers must stay inside the canvas.
    uint32_t at(int x, int y) const { return static_cast<const uint32_t*>(bits)[y * width + x]; }
    // Rows holding any pixel brighter than black.
    std::pair<int, int> inkRows() const {
        // A blank canvas gives {-1, -1}. The mask leaves out the top byte, which holds no colour.
        int first = -1, last = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) & 0xFFFFFF) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
        return {first, last};
    }

    HDC context;
    HBITMAP bitmap;
    void* bits = nullptr;
    int width, height;
};

// A negative height sets the character height without internal leading, a positive one that of the
// whole cell. The caller owns the font and must delete it.
HFONT makeFont(const char* face, int height, int weight = FW_NORMAL) {
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, face);
}

SIZE extentOf(HFONT font, const char* text) {
    // Measuring needs a context with the font selected, but no bitmap. The context goes away here,
    // while the font stays with the caller.
    HDC context = CreateCompatibleDC(nullptr);
    SelectObject(context, font);
    SIZE size{};
    EXPECT_EQ(GetTextExtentPoint32A(context, text, int(strlen(text)), &size), 1);
    DeleteDC(context);
    return size;
}

} // namespace

TEST(GdiText, ExtentsAddUpAndScaleWithTheHeight) {
    HFONT small = makeFont("DejaVu Sans", -16);
    HFONT large = makeFont("DejaVu Sans", -32);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    SIZE m = extentOf(small, "M"), mm = extentOf(small, "MM"), big = extentOf(large, "M");
    EXPECT_GT(m.cx, 8);
    // The exact match means advances are whole pixels and simply add up.
    EXPECT_EQ(mm.cx, 2 * m.cx);
    EXPECT_GE(m.cy, 16);
    EXPECT_LE(m.cy, 22);
    // Doubling the size may round differently, so 2 pixels of slack are allowed; a 10 pixel
    // advance at 16 may come out as 18 to 22 at 32.
    EXPECT_NEAR(big.cx, 2 * m.cx, 2);
    EXPECT_NEAR(big.cy, 2 * m.cy, 2);
    EXPECT_EQ(extentOf(small, "").cx, 0);
    DeleteObject(small);
    DeleteObject(large);
}

TEST(GdiText, MissingFaceFallsBackAndBoldIsWider) {
    HFONT missing = makeFont("No Such Face Anywhere", -16);
    HFONT dejavu = makeFont("DejaVu Sans", -16);
    HFONT bold = makeFont("DejaVu Sans", -16, FW_BOLD);
    ASSERT_NE(missing, nullptr);
    // Equal widths show that an unknown face is replaced by one that measures like DejaVu Sans,
    // instead of creation failing.
    EXPECT_EQ(extentOf(missing, "Torvane").cx, extentOf(dejavu, "Torvane").cx);
    EXPECT_GT(extentOf(bold, "Torvane").cx, extentOf(dejavu, "Torvane").cx);
    for (HFONT f : {missing, dejavu, bold})
        DeleteObject(f);
}

TEST(GdiText, DrawsInsideTheCellBelowTheGivenTop) {
    Canvas canvas(64, 64);
    HFONT font = makeFont("DejaVu Sans", -16);
    SelectObject(canvas.context, font);
    SetTextColor(canvas.context, RGB(255, 255, 255));
    // A new context starts in opaque mode with a white background, which would fill the cell and
    // make inkRows report the box instead of the letters.
    SetBkMode(canvas.context, TRANSPARENT);
    SIZE cell = extentOf(font, "Hg");
    ASSERT_EQ(TextOutA(canvas.context, 4, 10, "Hg", 2), 1);
    auto [first, last] = canvas.inkRows();
    EXPECT_GE(first, 10);
    // The given y is the top of the cell, not the baseline, so ink must lie between row 10 and the
    // cell height below it.
    EXPECT_LE(last, 10 + cell.cy);
    EXPECT_GT(last - first, 10); // cap height plus the descender
    DeleteObject(font);
}

TEST(GdiText, OpaqueModeFillsTheCellAndHighCharactersDraw) {
    Canvas canvas(64, 32);
    HFONT font = makeFont("DejaVu Sans", -16);
    SelectObject(canvas.context, font);
    // RGB keeps red in the low byte, so this blue is 0xFF0000 as a COLORREF but 0x0000FF in the
    // bitmap. Drawing must swap the two ends, and the pixel check below catches it if not.
    SetBkColor(canvas.context, RGB(0, 0, 255));
    SetBkMode(canvas.context, OPAQUE);
    const char text[] = "\xE4\x80"; // a-umlaut and the euro sign in Windows-1252
    ASSERT_EQ(TextOutA(canvas.context, 0, 0, text, 2), 1);
    EXPECT_EQ(canvas.at(1, 1), 0x0000FFu); // background in the DIB's 0x00RRGGBB
    // Both bytes are above 0x7F, so a width beyond 10 shows that they are not dropped.
    EXPECT_GT(extentOf(font, text).cx, 10);
    DeleteObject(font);
}
