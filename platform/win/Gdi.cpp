/*
 * Implements the 32-bit bitmap calls on GdiBitmap, which keeps its pixels in a vector.
 * CreateDIBSection returns the handle and a direct pointer to those pixels, GetObjectA gives the
 * same pointer again, and GetDIBits copies rows out in the order the caller's header asks for. The
 * pointers stay valid until DeleteObject, as nothing here resizes the vector.
 */
#include "Gdi.h"

#include "GdiBitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, uint32_t, void** bits, void*, uint32_t) {
    if (!info || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB)
        return nullptr;
    int32_t width = info->bmiHeader.biWidth;
    int32_t height = info->bmiHeader.biHeight;
    // INT32_MIN must be ruled out before std::abs, because its positive value does not fit an
    // int32_t.
    if (width <= 0 || height == 0 || height == INT32_MIN || width > 16384 ||
        std::abs(height) > 16384)
        return nullptr;
    auto* bitmap = new GdiBitmap;
    bitmap->Width = width;
    bitmap->Height = std::abs(height);
    bitmap->TopDown = height < 0;
    bitmap->Pixels.assign(static_cast<std::size_t>(width) * bitmap->Height, 0);
    if (bits)
        *bits = bitmap->Pixels.data();
    return bitmap;
}

int GetObjectA(HBITMAP bitmap, int size, void* destination) {
    if (!bitmap || !destination || size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    BITMAP description{};
    description.bmWidth = bitmap->Width;
    description.bmHeight = bitmap->Height;
    description.bmWidthBytes = bitmap->Width * 4;
    description.bmPlanes = 1;
    description.bmBitsPixel = 32;
    description.bmBits = bitmap->Pixels.data();
    std::memcpy(destination, &description, sizeof description);
    return sizeof description;
}

int GetDIBits(HDC, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, void* bits,
              BITMAPINFO* info, uint32_t) {
    if (!bitmap || !bits || !info || info->bmiHeader.biBitCount != 32 ||
        info->bmiHeader.biCompression != BI_RGB || info->bmiHeader.biWidth <= 0)
        return 0;
    if (startScan >= static_cast<uint32_t>(bitmap->Height))
        return 0;
    // With a height of 10, a startScan of 8 and 5 lines asked for, 2 rows remain and are copied.
    int32_t rows = static_cast<int32_t>(
        std::min<uint32_t>(scanLines, static_cast<uint32_t>(bitmap->Height) - startScan));
    int32_t destinationWidth = info->bmiHeader.biWidth;
    int32_t copied = std::min(destinationWidth, bitmap->Width);
    bool destinationTopDown = info->bmiHeader.biHeight < 0;
    auto* out = static_cast<uint32_t*>(bits);
    for (int32_t i = 0; i < rows; ++i) {
        // Scan lines count from the bottom of the picture.
        int32_t fromTop = bitmap->Height - 1 - static_cast<int32_t>(startScan) - i;
        // For height 10, startScan 0 and 3 rows, fromTop runs 9, 8, 7. A top-down target stores
        // them in rows 2, 1, 0, a bottom-up one in rows 0, 1, 2.
        int32_t outRow = destinationTopDown ? rows - 1 - i : i;
        uint32_t* target = out + static_cast<std::size_t>(outRow) * destinationWidth;
        std::memcpy(target, bitmap->RowFromTop(fromTop), copied * sizeof(uint32_t));
        // A target wider than the bitmap gets zero pixels on the right; a narrower one cuts the
        // row off.
        std::fill(target + copied, target + destinationWidth, 0u);
    }
    return rows;
}

int DeleteObject(HBITMAP bitmap) {
    delete bitmap;
    return bitmap ? 1 : 0;
}
