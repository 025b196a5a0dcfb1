#pragma once

// GDI text as the engine library meets it: a font made by face name, height, weight and
// italic, selected into a memory device context over a 32-bit DIB section, measured and
// drawn one string at a time. Glyphs come from FreeType; fontconfig finds the face, and
// DejaVu Sans stands in for a face this machine does not have.
#include "Gdi.h"

#include <cstdint>

struct GdiFont;
typedef GdiFont* HFONT;
typedef uint32_t COLORREF; // 0x00BBGGRR

struct SIZE {
    int32_t cx;
    int32_t cy;
};

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr uint32_t DEFAULT_CHARSET = 1;
constexpr uint32_t OUT_DEFAULT_PRECIS = 0;
constexpr uint32_t CLIP_DEFAULT_PRECIS = 0;
constexpr uint32_t ANTIALIASED_QUALITY = 4;
constexpr uint32_t VARIABLE_PITCH = 2;
constexpr int MM_TEXT = 1;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr uint32_t TA_TOP = 0;
constexpr uint32_t TA_LEFT = 0;
constexpr int LOGPIXELSY = 90;

inline constexpr COLORREF RGB(uint8_t red, uint8_t green, uint8_t blue) {
    return COLORREF(red) | COLORREF(green) << 8 | COLORREF(blue) << 16;
}

// height < 0: the character height (em) in pixels; > 0: the cell height; 0: a default.
// nullptr when no face at all can be loaded.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                  uint32_t italic, uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                  uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality,
                  uint32_t pitchAndFamily, const char* faceName);
int DeleteObject(HFONT font);

// A memory context; nullptr stands for the screen where a context is only asked about.
HDC CreateCompatibleDC(HDC context);
int DeleteDC(HDC context);
// Pixels per logical inch of the screen (96) for LOGPIXELSY; 0 for anything else.
int GetDeviceCaps(HDC context, int index);

// Each returns what was selected before.
HBITMAP SelectObject(HDC context, HBITMAP bitmap);
HFONT SelectObject(HDC context, HFONT font);

int SetMapMode(HDC context, int mode);
COLORREF SetTextColor(HDC context, COLORREF colour);
COLORREF SetBkColor(HDC context, COLORREF colour);
int SetBkMode(HDC context, int mode);
uint32_t SetTextAlign(HDC context, uint32_t align);

// Characters are Windows-1252 bytes. The extent is the advance width and the cell height.
int GetTextExtentPoint32A(HDC context, const char* text, int count, SIZE* size);
// Draws with the top-left corner of the first cell at (x, y), clipped to the bitmap.
int TextOutA(HDC context, int x, int y, const char* text, int count);
