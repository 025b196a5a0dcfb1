#pragma once

// GDI bitmaps as the engine library meets them: 32-bit device-independent bitmaps
// (DIB sections) made by the engine core and read back row by row.
#include <cstdint>

struct GdiBitmap;
struct GdiDeviceContext;
typedef GdiBitmap* HBITMAP;
typedef GdiDeviceContext* HDC;

#ifndef TORVANE_GDI_TYPES
#define TORVANE_GDI_TYPES

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; // positive: bottom-up rows; negative: top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    uint32_t bmiColors[1];
};

struct BITMAP {
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes;
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
    void* bmBits;
};

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t DIB_RGB_COLORS = 0;

#endif // TORVANE_GDI_TYPES

// Only uncompressed 32-bit bitmaps; anything else gives nullptr. bits receives the pixels,
// laid out as the header says.
HBITMAP CreateDIBSection(HDC context, const BITMAPINFO* info, uint32_t usage, void** bits,
                         void* section, uint32_t offset);

// Fills a BITMAP for a bitmap handle; returns the bytes written, 0 for a bad handle.
int GetObjectA(HBITMAP bitmap, int size, void* destination);

// Copies scanLines rows from startScan (0 is the bottom row) as uncompressed 32-bit pixels,
// in the row order of info's height, rows packed at |biWidth| x 4 bytes. Returns the rows copied.
int GetDIBits(HDC context, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, void* bits,
              BITMAPINFO* info, uint32_t usage);

int DeleteObject(HBITMAP bitmap);
