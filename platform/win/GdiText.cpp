/*
 * Measures and draws 8-bit text on 32-bit bitmaps, with fontconfig choosing the font file and
 * FreeType making the glyphs. CreateFontA builds a font, SelectObject puts it and a bitmap into a
 * device context, and the text calls use what is selected there. Measuring and drawing add up the
 * same rounded advances, so their widths agree. A context only borrows its font and bitmap, which
 * must outlive its use of them. Fonts share one FreeType library without a lock, and each face has
 * a single glyph slot that every load overwrites.
 */
#include "GdiText.h"

#include "GdiBitmap.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <string>
#include <strings.h>
#include <utility>

// Owns Face, which DeleteObject releases. The synthetic flags mark a style that was asked for but
// that the matched file lacks; loadGlyph then imitates it on the outline.
struct GdiFont {
    FT_Face Face = nullptr;
    bool Bold = false;
    bool SyntheticBold = false;
    bool SyntheticItalic = false;
    bool Underline = false;
    int Ascent = 0;  // pixels above the baseline
    int Descent = 0; // pixels below it
};

struct GdiDeviceContext {
    GdiBitmap* Bitmap = nullptr;
    GdiFont* Font = nullptr;
    COLORREF TextColour = 0;
    COLORREF BackColour = 0xFFFFFF;
    int BackMode = OPAQUE;
    int MapMode = MM_TEXT;
    uint32_t Align = TA_TOP | TA_LEFT;
};

namespace {

constexpr const char* kFallbackFace = "DejaVu Sans";
constexpr int kScreenPixelsPerInch = 96;

FT_Library library() {
    // Made once, on first use. If FreeType cannot start, the null is kept and CreateFontA keeps
    // returning nullptr.
    static FT_Library shared = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return shared;
}

// Windows-1252's characters 0x80-0x9F; the rest of the code page is Latin-1.
uint32_t codePoint(unsigned char c) {
    static const uint16_t high[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    // Byte 0x93, for example, reads entry 0x13 of the table.
    return c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
}

// Weight and Slant describe the file that was found, not the request; the regular and roman
// defaults stand when fontconfig reports none.
struct FaceFile {
    std::string Path;
    int Index = 0;
    int Weight = FC_WEIGHT_REGULAR;
    int Slant = FC_SLANT_ROMAN;
};

// The file fontconfig picks for the face; false when its pick is another family.
bool matchFace(const char* family, bool bold, bool italic, FaceFile& found) {
    if (!FcInit())
        return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions have to come before FcFontMatch: the first applies the configuration's
    // rules, the second fills in what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    bool same = false;
    FcChar8* matchedFamily = nullptr;
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // fontconfig offers its nearest font even for an unknown family, so the names are
        // compared, ignoring case. found is filled either way, which lets the caller use a near
        // match as a last resort.
        same = strcasecmp(reinterpret_cast<const char*>(matchedFamily), family) == 0;
        found.Path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &found.Index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &found.Weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &found.Slant);
    }
    // Both strings belong to match, so the path had to be copied and the family compared before
    // this.
    if (match)
        FcPatternDestroy(match);
    return same;
}

bool setPixelHeight(GdiFont& font, int height) {
    FT_Face face = font.Face;
    // A negative height gives the em size directly: -16 means 16 pixels.
    int em = height < 0 ? -height : 0;
    if (height > 0) {
        // A positive height is the whole cell: ascender plus descender.
        double cell = double(face->ascender - face->descender);
        // With 2048 units per em, ascender 1900 and descender -500, the cell is 2400 units, so a
        // height of 24 gives 24 x 2048 / 2400 = 20.48, rounded to 20.
        em = cell > 0 ? int(std::lround(height * face->units_per_EM / cell)) : height;
    }
    if (height == 0)
        em = 16;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(1, em))) != 0)
        return false;
    // FreeType counts in 64ths of a pixel, and adding 63 rounds up: 912 (14.25 pixels) becomes 15.
    // The descender is negative below the baseline, hence the changed sign in the next step.
    font.Ascent = int((face->size->metrics.ascender + 63) >> 6);
    font.Descent = int((-face->size->metrics.descender + 63) >> 6);
    return true;
}

// Loads a character's glyph with the synthetic styles; rendered when asked.
bool loadGlyph(const GdiFont& font, unsigned char c, bool render) {
    FT_Face face = font.Face;
    // Embedded bitmaps are left out because the slanting below needs an outline.
    if (FT_Load_Char(face, codePoint(c), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
        return false;
    if (font.SyntheticItalic)
        FT_GlyphSlot_Oblique(face->glyph);
    if (font.SyntheticBold)
        FT_GlyphSlot_Embolden(face->glyph);
    return !render || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
}

// Uses loadGlyph so that the width added by emboldening is counted as well. Adding 32 rounds to
// the nearest pixel: 480 / 64 = 7.5 becomes 8. A character that fails to load takes no width.
int advanceOf(const GdiFont& font, unsigned char c) {
    if (!loadGlyph(font, c, false))
        return 0;
    return int((font.Face->glyph->advance.x + 32) >> 6);
}

// Swaps red and blue, since a COLORREF has red in its low byte and a bitmap pixel has blue there:
// 0x0000FF becomes 0xFF0000.
uint32_t toPixel(COLORREF colour) {
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

uint32_t blend(uint32_t back, uint32_t front, unsigned coverage) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        unsigned b = back >> shift & 0xFF, f = front >> shift & 0xFF;
        // Coverage 0 keeps the back and 255 gives the front; adding 127 rounds the division. Back
        // 255, front 0 and coverage 64 give (255 x 191 + 127) / 255 = 191.
        out |= ((b * (255 - coverage) + f * coverage + 127) / 255) << shift;
    }
    return out;
}

void fillRect(GdiBitmap& bitmap, int left, int top, int right, int bottom, uint32_t pixel) {
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, bitmap.Width), bottom = std::min(bottom, bitmap.Height);
    for (int y = top; y < bottom; ++y)
        std::fill(bitmap.RowFromTop(y) + std::max(left, 0), bitmap.RowFromTop(y) + right, pixel);
}

void drawCoverage(GdiBitmap& bitmap, const FT_Bitmap& glyph, int left, int top, uint32_t pixel) {
    for (unsigned row = 0; row < glyph.rows; ++row) {
        int y = top + int(row);
        if (y < 0 || y >= bitmap.Height)
            continue;
        // Rows are pitch bytes apart, which can differ from the glyph's width.
        const unsigned char* coverage = glyph.buffer + std::ptrdiff_t(row) * glyph.pitch;
        uint32_t* target = bitmap.RowFromTop(y);
        for (unsigned column = 0; column < glyph.width; ++column) {
            int x = left + int(column);
            // A glyph may reach beyond the bitmap, so each pixel is checked before it is written.
            if (x >= 0 && x < bitmap.Width && coverage[column])
                target[x] = blend(target[x], pixel, coverage[column]);
        }
    }
}

} // namespace

HFONT CreateFontA(int height, int, int, int, int weight, uint32_t italic, uint32_t underline,
                  uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                  const char* faceName) {
    if (!library())
        return nullptr;
    bool bold = weight >= 600;
    FaceFile file;
    // The fallback's result is not tested, so whatever fontconfig picks for it is used, even from
    // another family. Only an empty path ends the attempt.
    if (!matchFace(faceName && *faceName ? faceName : kFallbackFace, bold, italic, file))
        matchFace(kFallbackFace, bold, italic, file);
    if (file.Path.empty())
        return nullptr;
    auto* font = new GdiFont;
    if (FT_New_Face(library(), file.Path.c_str(), file.Index, &font->Face) != 0) {
        // A plain delete, because no face was opened; once there is one, failure has to go through
        // DeleteObject to release it too.
        delete font;
        return nullptr;
    }
    font->Bold = bold;
    // Only a file lighter than demibold is thickened, otherwise a font that is already bold would
    // be emboldened twice.
    font->SyntheticBold = bold && file.Weight < FC_WEIGHT_DEMIBOLD;
    font->SyntheticItalic = italic && file.Slant == FC_SLANT_ROMAN;
    font->Underline = underline != 0;
    if (!setPixelHeight(*font, height)) {
        DeleteObject(font);
        return nullptr;
    }
    return font;
}

int DeleteObject(HFONT font) {
    if (!font)
        return 0;
    FT_Done_Face(font->Face);
    delete font;
    return 1;
}

HDC CreateCompatibleDC(HDC) {
    return new GdiDeviceContext;
}

int DeleteDC(HDC context) {
    delete context;
    return context ? 1 : 0;
}

int GetDeviceCaps(HDC, int index) {
    // With this value, 12 points come to 12 x 96 / 72 = 16 pixels; any other index gives 0.
    return index == LOGPIXELSY ? kScreenPixelsPerInch : 0;
}

HBITMAP SelectObject(HDC context, HBITMAP bitmap) {
    if (!context)
        return nullptr;
    // Returns the earlier selection, null if there was none, so the caller can put it back.
    // Nothing is freed here.
    return std::exchange(context->Bitmap, bitmap);
}

HFONT SelectObject(HDC context, HFONT font) {
    if (!context)
        return nullptr;
    return std::exchange(context->Font, font);
}

int SetMapMode(HDC context, int mode) {
    return context ? std::exchange(context->MapMode, mode) : 0;
}

COLORREF SetTextColor(HDC context, COLORREF colour) {
    return context ? std::exchange(context->TextColour, colour) : 0;
}

COLORREF SetBkColor(HDC context, COLORREF colour) {
    return context ? std::exchange(context->BackColour, colour) : 0;
}

int SetBkMode(HDC context, int mode) {
    return context ? std::exchange(context->BackMode, mode) : 0;
}

uint32_t SetTextAlign(HDC context, uint32_t align) {
    return context ? std::exchange(context->Align, align) : 0;
}

int GetTextExtentPoint32A(HDC context, const char* text, int count, SIZE* size) {
    // Null text is accepted with a count of 0, which gives width 0 and the full line height.
    if (!context || !context->Font || !size || (!text && count > 0) || count < 0)
        return 0;
    int width = 0;
    for (int i = 0; i < count; ++i)
        width += advanceOf(*context->Font, static_cast<unsigned char>(text[i]));
    size->cx = width;
    size->cy = context->Font->Ascent + context->Font->Descent;
    return 1;
}

int TextOutA(HDC context, int x, int y, const char* text, int count) {
    if (!context || !context->Font || !context->Bitmap || (!text && count > 0) || count < 0)
        return 0;
    const GdiFont& font = *context->Font;
    GdiBitmap& bitmap = *context->Bitmap;
    int height = font.Ascent + font.Descent;
    uint32_t ink = toPixel(context->TextColour);
    int pen = x;
    for (int i = 0; i < count; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Taken before the glyph is rendered, because the opaque background must cover the cell
        // before ink is blended over it.
        int advance = advanceOf(font, c);
        if (context->BackMode == OPAQUE)
            fillRect(bitmap, pen, y, pen + advance, y + height, toPixel(context->BackColour));
        if (loadGlyph(font, c, true)) {
            FT_GlyphSlot slot = font.Face->glyph;
            // y is the top of the cell and the baseline lies Ascent below it. bitmap_top counts
            // upwards from the baseline, so it is subtracted: y 10, ascent 15 and bitmap_top 11
            // put the glyph's top row at 14.
            drawCoverage(bitmap, slot->bitmap, pen + slot->bitmap_left,
                         y + font.Ascent - slot->bitmap_top, ink);
        }
        pen += advance;
    }
    if (font.Underline) {
        FT_Face face = font.Face;
        // The position is in font units and negative below the baseline; y_scale turns it into
        // 64ths of a pixel. The offset and the thickness are each at least 1 pixel.
        int below = std::max(1, int(-FT_MulFix(face->underline_position,
                                                face->size->metrics.y_scale) >> 6));
        int thickness = std::max(1, int(FT_MulFix(face->underline_thickness,
                                                  face->size->metrics.y_scale) >> 6));
        // Keeps the line inside the cell: with y 0, ascent 15, height 18, offset 4 and thickness
        // 1, it moves from row 19 to row 17.
        int top = std::min(y + font.Ascent + below, y + height - thickness);
        fillRect(bitmap, x, top, pen, top + thickness, ink);
    }
    return 1;
}
