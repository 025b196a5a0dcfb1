/*
 * Checks the bitmap calls of the GDI layer on memory alone, with null device contexts throughout.
 * Each pixel of a small test bitmap encodes its own row and column, so any flip or shift shows in
 * the values read back. The sign of the height in a header decides the row order, both when a
 * bitmap is made and when it is read.
 */
#include "Gdi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

BITMAPINFO Header32(int32_t width, int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A top-down 3 x 2 bitmap whose pixel is 0xRRCC (row, column).
HBITMAP MakeBitmap() {
    BITMAPINFO info = Header32(3, -2);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<uint32_t*>(bits);
    // Row 1, column 2 lands at index 5 with the value 0x102.
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t column = 0; column < 3; ++column)
            pixels[row * 3 + column] = row << 8 | column;
    return bitmap;
}

TEST(GdiBitmapTest, ReportsItsPixelSize) {
    HBITMAP bitmap = MakeBitmap();
    BITMAP description{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof description, &description), int(sizeof description));
    EXPECT_EQ(description.bmWidth, 3);
    EXPECT_EQ(description.bmHeight, 2);
    EXPECT_EQ(description.bmBitsPixel, 32);
    EXPECT_EQ(DeleteObject(bitmap), 1);
}

TEST(GdiBitmapTest, ReadsRowsBottomUpOrTopDown) {
    HBITMAP bitmap = MakeBitmap();
    // The filler value matches no pixel, so an entry left unwritten would show.
    std::vector<uint32_t> rows(6, 0xDEAD);
    BITMAPINFO bottomUp = Header32(3, 2);
    // Five lines are asked for, but the bitmap has two, and the result counts the lines copied.
    // The positive height puts the bottom row, 0x100 onwards, first.
    ASSERT_EQ(GetDIBits(nullptr, bitmap, 0, 5, rows.data(), &bottomUp, DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows, (std::vector<uint32_t>{0x100, 0x101, 0x102, 0x000, 0x001, 0x002}));

    BITMAPINFO topDown = Header32(3, -2);
    ASSERT_EQ(GetDIBits(nullptr, bitmap, 0, 2, rows.data(), &topDown, DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows, (std::vector<uint32_t>{0x000, 0x001, 0x002, 0x100, 0x101, 0x102}));
    DeleteObject(bitmap);
}

TEST(GdiBitmapTest, RefusesWhatItCannotHold) {
    // An 8-bit format, a zero width and a null bitmap are each refused through the return value,
    // null or 0.
    BITMAPINFO paletted = Header32(4, 4);
    paletted.bmiHeader.biBitCount = 8;
    EXPECT_EQ(CreateDIBSection(nullptr, &paletted, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    BITMAPINFO empty = Header32(0, 4);
    EXPECT_EQ(CreateDIBSection(nullptr, &empty, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    std::vector<uint32_t> rows(4);
    BITMAPINFO info = Header32(2, 2);
    EXPECT_EQ(GetDIBits(nullptr, nullptr, 0, 2, rows.data(), &info, DIB_RGB_COLORS), 0);
}

} // namespace
