#include "Fonts.h"

#include "Screen2D.h"
#include "Textures.h"
#include "device/DeviceState.h"
#include "device/NameIndex.h"
#include "device/QxDevice.h"

#include <cmath>
#include <cstring>

namespace qx {

FontFamily TheFonts;

} // namespace qx

using namespace qx;

namespace {

Table<FontSlot>& table() {
    return TheFonts.Fonts;
}

// The fonts in use by name.
NameIndex byName{NameIndex::Case::Ignored, [](int32_t id) -> const char* {
                     const FontSlot* slot = table().InUse(id);
                     return slot ? slot->Name : nullptr;
                 }};

FontSlot* textureFont(int32_t id) {
    FontSlot* slot = table().InUse(id);
    return slot && !slot->IsGDIFont && slot->Glyphs ? slot : nullptr;
}

FontSlot* gdiFont(int32_t id) {
    FontSlot* slot = table().InUse(id);
    return slot && slot->IsGDIFont ? slot : nullptr;
}

// A zeroed record marked used; -1 when the table cannot grow.
int32_t takeRecord() {
    int32_t id = table().Take(0);
    if (id < 0 || !byName.Touch(id))
        return -1;
    FontSlot& slot = table().Records[id];
    slot = FontSlot{};
    slot.Used = 1;
    slot.Id = id;
    return id;
}

int32_t drawGdiText(FontSlot& slot, float x, float y, const char* text, uint32_t colour) {
    if (!slot.D3DXFont)
        return 0;
    RECT corner{int32_t(x), int32_t(y), int32_t(x), int32_t(y)};
    slot.D3DXFont->Begin();
    slot.D3DXFont->DrawTextA(text, -1, &corner, DT_NOCLIP | DT_LEFT | DT_TOP, colour);
    slot.D3DXFont->End();
    return 1;
}

int32_t render3D(int32_t id, const D3DXMATRIX& world, const char* text, uint32_t colour) {
    if (IDirect3DDevice8* device = CurrentDevice())
        device->SetTransform(D3DTS_WORLD, &world);
    FontSlot* slot = textureFont(id);
    if (!slot)
        return 0;
    glyphfont::Draw3D(*slot->Glyphs, text, colour, glyphfont::kCentred | glyphfont::kFiltered);
    return 1;
}

D3DXMATRIX movedTo(const D3DXMATRIX* world, float x, float y, float z) {
    D3DXMATRIX copy;
    if (world)
        copy = *world;
    else
        D3DXMatrixIdentity(&copy);
    copy._41 = x, copy._42 = y, copy._43 = z;
    return copy;
}

void destroy(FontSlot& slot) {
    slot.Used = 0;
    if (slot.D3DXFont) {
        slot.D3DXFont->OnLostDevice();
        slot.D3DXFont->Release();
        slot.D3DXFont = nullptr;
    }
    if (slot.Font) {
        DeleteObject(slot.Font);
        slot.Font = nullptr;
    }
    glyphfont::Destroy(slot.Glyphs);
    slot.Glyphs = nullptr;
    AddLog("FONT MANAGER: Destroying texture  #%d", slot.Id);
}

} // namespace

int32_t TextureFont_Create(const char* name, const char* faceName, int32_t size, int32_t flags) {
    int32_t id = takeRecord();
    if (id < 0)
        return 0;
    FontSlot& slot = table().Records[id];
    slot.Glyphs = glyphfont::Create(faceName, uint32_t(std::max(size, 1)), uint32_t(flags));
    CopyText(slot.FaceName, faceName);
    CopyText(slot.Name, name);
    slot.Size = size;
    slot.IsGDIFont = 0;
    // The glyph texture takes a texture record: the font's own record stays where it is.
    glyphfont::MakeDeviceObjects(*slot.Glyphs);
    return id;
}

int32_t NormalFont_Create(const char* name, const char* faceName, int32_t size, int32_t bold,
                          int32_t italic, int32_t extra) {
    int32_t id = takeRecord();
    if (id < 0)
        return 0;
    FontSlot& slot = table().Records[id];
    CopyText(slot.FaceName, faceName);
    CopyText(slot.Name, name);
    slot.Italic = italic;
    slot.Size = size;
    slot.Extra = extra;
    slot.IsGDIFont = 1;
    int height = -int(std::lround(double(size) * GetDeviceCaps(nullptr, LOGPIXELSY) / 72.0));
    slot.Font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? 1 : 0, 0, 0,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            ANTIALIASED_QUALITY, VARIABLE_PITCH, slot.FaceName);
    if (!slot.Font) {
        AddLog("FONT MANAGER : couldn't create the font (with Window api)");
        return 0;
    }
    if (IDirect3DDevice8* device = CurrentDevice())
        D3DXCreateFont(device, slot.Font, &slot.D3DXFont);
    return id;
}

int32_t TextureFont_GetFontFromName(const char* name) {
    if (!name)
        return 0;
    if (const int32_t id = byName.Lowest(name); id >= 0)
        return id;
    AddLog("FONT MANAGER : Couldn't find the font '%s' in the font factory.", name);
    return 0;
}

int32_t TextureFont_GetTexture(int32_t font) {
    FontSlot* slot = textureFont(font);
    return slot ? slot->Glyphs->TextureId : 0;
}

int32_t TextureFont_GetExtent(int32_t font, const char* text, float* width, float* height) {
    float w = 0, h = 0;
    if (FontSlot* slot = textureFont(font))
        glyphfont::Extent(*slot->Glyphs, text, w, h);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 1;
}

int32_t TextureFont_Render(int32_t font, float x, float y, const char* text, uint32_t colour) {
    FontSlot* slot = textureFont(font);
    IDirect3DDevice8* device = CurrentDevice();
    if (!slot || !text || !device)
        return 1;
    if (Screen2DPassOpen())
        return Screen2D_AddInnerText(font, x, y, text, colour);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    glyphfont::Draw2D(*slot->Glyphs, x, y, colour, text, 0, false);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    return 1;
}

int32_t NormalFont_Render(int32_t font, float x, float y, const char* text, uint32_t colour) {
    FontSlot* slot = gdiFont(font);
    if (!slot || !text)
        return 0;
    if (Screen2DPassOpen())
        return Screen2D_AddInnerText(font, x, y, text, colour);
    return drawGdiText(*slot, x, y, text, colour);
}

int32_t Font_Render(int32_t font, float x, float y, const char* text, uint32_t colour,
                    int32_t keepStates) {
    if (!text)
        return 1;
    if (FontSlot* slot = textureFont(font))
        glyphfont::Draw2D(*slot->Glyphs, x, y, colour, text, 0, keepStates != 0);
    else if (FontSlot* gdi = gdiFont(font))
        drawGdiText(*gdi, x, y, text, colour);
    return 1;
}

int32_t TextureFont_Render3D(int32_t font, const D3DXMATRIX* world, const char* text,
                             uint32_t colour) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return render3D(font, world ? *world : identity, text, colour);
}

int32_t TextureFont_Render3DBillboard(int32_t font, const D3DXMATRIX* world, const char* text,
                                      float x, float y, float z, uint32_t colour) {
    return render3D(font, movedTo(world, x, y, z), text, colour);
}

int32_t TextureFont_Render3DBillboard2(int32_t font, const D3DXMATRIX* world, const char* text,
                                       float x, float y, float z, uint32_t colour, float scaleX,
                                       float scaleY) {
    D3DXMATRIX scaling, scaled;
    D3DXMatrixScaling(&scaling, scaleX, scaleY, scaleY);
    D3DXMATRIX moved = movedTo(world, x, y, z);
    D3DXMatrixMultiply(&scaled, &moved, &scaling);
    return render3D(font, scaled, text, colour);
}

int32_t TextureFont_OnLostAll() {
    for (int32_t id = 0; id < table().Count; ++id) {
        FontSlot& slot = table().Records[id];
        if (!slot.Used)
            continue;
        if (slot.D3DXFont)
            slot.D3DXFont->OnLostDevice();
        if (slot.Glyphs)
            glyphfont::ReleaseVertexBuffer(*slot.Glyphs);
    }
    return 1;
}

int32_t TextureFont_OnResetAll() {
    for (int32_t id = 0; id < table().Count; ++id) {
        FontSlot& slot = table().Records[id];
        if (!slot.Used)
            continue;
        if (slot.D3DXFont)
            slot.D3DXFont->OnResetDevice();
        if (slot.Glyphs && !glyphfont::MakeVertexBuffer(*slot.Glyphs))
            AddLog("FONT MANAGER : Couldn't reset the texture font #%d", id);
    }
    return 1;
}

int32_t TextureFont_Unload() {
    for (int32_t id = 0; id < table().Count; ++id)
        if (table().Records[id].Used)
            destroy(table().Records[id]);
    table().Free();
    byName.Clear();
    return 1;
}
