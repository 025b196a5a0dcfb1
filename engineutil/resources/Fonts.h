#pragma once

// Fonts: texture fonts (glyphs drawn once with GDI into a texture of the texture table, then
// drawn as textured quads in 2D and 3D) and GDI fonts (drawn by a D3DX font object). While a
// 2D pass is open, 2D text of either kind is queued and drawn with the pass.
//   Fonts.cpp      the font table and the exports
//   GlyphFont.cpp  the texture font object: glyph texture, extents, 2D and 3D quads
#include "device/Export.h"
#include "device/Tables.h"

#include "D3D8.h"
#include "D3DXFont.h"
#include "D3DXMath.h"

#include <cstdint>

// The texture font object, one per texture font, owned by its record.
struct GlyphFont {
    char FaceName[80];
    uint32_t Size;
    uint32_t Flags; // 1 bold, 2 italic, 4 characters 32-253, 8 underline
    IDirect3DDevice8* Device;
    IDirect3DVertexBuffer8* VertexBuffer; // 300 vertices
    uint32_t TextureWidth, TextureHeight;
    float TextScale; // below 1 when the device's textures are smaller than wanted
    float Glyphs[224][4]; // u1, v1, u2, v2 of characters 32-255
    uint32_t Reserved[2];
    int32_t TextureId;
};

struct FontSlot {
    int32_t Used;
    int32_t Id;
    GlyphFont* Glyphs;
    HFONT Font;
    ID3DXFont* D3DXFont;
    int32_t IsGDIFont;
    char Name[256];
    char FaceName[256];
    int32_t Size;
    int32_t Italic;
    int32_t Extra;
};

QX_EXPORT int32_t TextureFont_Create(const char* name, const char* faceName, int32_t size,
                                     int32_t flags);
QX_EXPORT int32_t NormalFont_Create(const char* name, const char* faceName, int32_t size,
                                    int32_t bold, int32_t italic, int32_t extra);
QX_EXPORT int32_t TextureFont_GetFontFromName(const char* name);
QX_EXPORT int32_t TextureFont_GetTexture(int32_t font);
QX_EXPORT int32_t TextureFont_GetExtent(int32_t font, const char* text, float* width,
                                        float* height);
QX_EXPORT int32_t TextureFont_Render(int32_t font, float x, float y, const char* text,
                                     uint32_t colour);
QX_EXPORT int32_t NormalFont_Render(int32_t font, float x, float y, const char* text,
                                    uint32_t colour);
QX_EXPORT int32_t Font_Render(int32_t font, float x, float y, const char* text, uint32_t colour,
                              int32_t keepStates);
QX_EXPORT int32_t TextureFont_Render3D(int32_t font, const D3DXMATRIX* world, const char* text,
                                       uint32_t colour);
QX_EXPORT int32_t TextureFont_Render3DBillboard(int32_t font, const D3DXMATRIX* world,
                                                const char* text, float x, float y, float z,
                                                uint32_t colour);
QX_EXPORT int32_t TextureFont_Render3DBillboard2(int32_t font, const D3DXMATRIX* world,
                                                 const char* text, float x, float y, float z,
                                                 uint32_t colour, float scaleX, float scaleY);
QX_EXPORT int32_t TextureFont_OnLostAll();
QX_EXPORT int32_t TextureFont_OnResetAll();
QX_EXPORT int32_t TextureFont_Unload();

namespace qx {

struct FontFamily {
    Table<FontSlot> Fonts;
};
extern FontFamily TheFonts;

// The texture font object's parts, used by the font table.
namespace glyphfont {

constexpr uint32_t kBold = 1, kItalic = 2, kExtended = 4, kUnderline = 8;
constexpr uint32_t kCentred = 1, kTwoSided = 2, kFiltered = 4;

GlyphFont* Create(const char* faceName, uint32_t size, uint32_t flags);
// The glyph texture in the texture table and the vertex buffer; false without a device.
bool MakeDeviceObjects(GlyphFont& font);
bool MakeVertexBuffer(GlyphFont& font);
void ReleaseVertexBuffer(GlyphFont& font);
void Destroy(GlyphFont* font);

// Width and height of a text in pixels, truncated.
void Extent(const GlyphFont& font, const char* text, float& width, float& height);
// E_FAIL without a device.
HRESULT Draw2D(GlyphFont& font, float x, float y, uint32_t colour, const char* text,
               uint32_t filterFlag, bool keepStates);
void Draw3D(GlyphFont& font, const char* text, uint32_t colour, uint32_t flags);

} // namespace glyphfont

} // namespace qx
