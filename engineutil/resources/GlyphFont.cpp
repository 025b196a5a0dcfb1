#include "Fonts.h"
#include "Screen2D.h"
#include "ScreenVertex.h"
#include "Textures.h"
#include "device/DeviceState.h"
#include "device/QxDevice.h"

#include "GdiText.h"

#include <cmath>
#include <cstring>

using namespace qx;

namespace {

constexpr UINT kBufferVertices = 300;
constexpr int kFlushAbove = 294;
constexpr int kFirstCharacter = 32;

struct Text3DVertex {
    float X, Y, Z;
    uint32_t Colour;
    float U, V;
};
static_assert(sizeof(Text3DVertex) == 24, "the 3D text vertex crosses the boundary at 24 bytes");
constexpr DWORD kText3DFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

const float* glyphOf(const GlyphFont& font, unsigned char c) {
    return font.Glyphs[c - kFirstCharacter];
}

bool hasGlyph(const GlyphFont& font, unsigned char c) {
    const float* g = glyphOf(font, c);
    return c >= kFirstCharacter && (g[2] > g[0] || g[3] > g[1]);
}

float lineHeight(const GlyphFont& font) {
    const float* blank = glyphOf(font, ' ');
    return (blank[3] - blank[1]) * float(font.TextureHeight);
}

uint32_t wantedTextureSize(uint32_t size) {
    return size > 40 ? 1024 : size > 20 ? 512 : 256;
}

IDirect3DTexture8* glyphTexture(const GlyphFont& font) {
    TextureSlot* slot = UsedTexture(font.TextureId);
    return slot ? slot->Texture : nullptr;
}

// Alpha from bits 4-7 of the blue byte; a visible texel is white.
void copyCoverage(const uint32_t* dib, IDirect3DTexture8* texture, uint32_t size) {
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0)))
        return;
    for (uint32_t y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                std::ptrdiff_t(y) * locked.Pitch);
        for (uint32_t x = 0; x < size; ++x) {
            uint32_t alpha = (dib[size_t(y) * size + x] & 0xFF) >> 4;
            row[x] = alpha ? uint16_t(alpha << 12 | 0x0FFF) : 0;
        }
    }
    texture->UnlockRect(0);
}

// Draws characters 32 to the last into the DIB in rows, writing each one's rectangle.
void layOutGlyphs(GlyphFont& font, HDC context) {
    uint32_t size = font.TextureWidth;
    int last = font.Flags & glyphfont::kExtended ? 253 : 126;
    int gap = font.Flags & glyphfont::kItalic ? 3 : 1;
    int x = 0, y = 0;
    for (int c = kFirstCharacter; c <= last; ++c) {
        char character = char(c);
        SIZE extent{};
        GetTextExtentPoint32A(context, &character, 1, &extent);
        if (uint32_t(x + extent.cx + gap) > size) {
            y += extent.cy + 2;
            x = 0;
        }
        TextOutA(context, x, y, &character, 1);
        float* g = font.Glyphs[c - kFirstCharacter];
        g[0] = float(x) / float(size);
        g[1] = float(y) / float(font.TextureHeight);
        g[2] = float(x + extent.cx) / float(size);
        g[3] = float(y + extent.cy) / float(font.TextureHeight);
        x += extent.cx + gap;
    }
}

HRESULT drawGlyphs(GlyphFont& font, IDirect3DTexture8* texture) {
    uint32_t size = font.TextureWidth;
    HDC context = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), int32_t(size), -int32_t(size), 1, 32, BI_RGB,
                      0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(context, bitmap);
    SetMapMode(context, MM_TEXT);
    int pixelsPerInch = int(float(GetDeviceCaps(context, LOGPIXELSY)) * font.TextScale);
    int height = -int(std::lround(double(font.Size) * pixelsPerInch / 72.0));
    HFONT gdiFont = CreateFontA(height, 0, 0, 0,
                                font.Flags & glyphfont::kBold ? FW_BOLD : FW_NORMAL,
                                font.Flags & glyphfont::kItalic ? 1 : 0,
                                font.Flags & glyphfont::kUnderline ? 1 : 0, 0, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                VARIABLE_PITCH, font.FaceName);
    HRESULT result = E_FAIL;
    if (gdiFont && bitmap) {
        SelectObject(context, gdiFont);
        SetTextColor(context, RGB(255, 255, 255));
        SetBkColor(context, RGB(0, 0, 0));
        SetBkMode(context, OPAQUE);
        SetTextAlign(context, TA_TOP);
        layOutGlyphs(font, context);
        copyCoverage(static_cast<const uint32_t*>(bits), texture, size);
        result = D3D_OK;
    }
    DeleteObject(gdiFont);
    DeleteObject(bitmap);
    DeleteDC(context);
    return result;
}

void makeGlyphTexture(GlyphFont& font) {
    uint32_t wanted = wantedTextureSize(font.Size);
    uint32_t size = wanted;
    uint32_t largest = TheDevice.DeviceCaps.MaxTextureWidth;
    if (largest && largest < wanted) {
        size = largest;
        font.TextScale = float(largest) / float(wanted);
    }
    font.TextureWidth = font.TextureHeight = size;
    int32_t id = TextureFactory_GetNewTextureId();
    if (id < 1)
        return;
    TextureSlot& slot = TheTextures.Textures.Records[id];
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(font.Device->CreateTexture(size, size, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                          &texture)))
        return;
    ReleaseTextureInterfaces(slot);
    slot.Texture = texture;
    slot.Id = id;
    slot.Kind = 0;
    std::snprintf(slot.Name, sizeof slot.Name, "TextureFont %d (%s)", id, font.FaceName);
    CopyText(slot.FileName, "nofilename");
    slot.Used = 1;
    slot.Format = D3DFMT_A4R4G4B4;
    slot.Width = slot.Height = int32_t(size);
    font.TextureId = id;
    drawGlyphs(font, texture);
}

// Vertices waiting for the buffer; drawn when more than 294 are queued and at the end.
class VertexQueue {
public:
    VertexQueue(GlyphFont& font, UINT stride) : font_(font), stride_(stride) {}
    ~VertexQueue() { flush(); }

    template <typename Vertex> void add(const Vertex (&six)[6]) {
        std::memcpy(bytes_ + size_t(count_) * stride_, six, sizeof six);
        count_ += 6;
        if (count_ > kFlushAbove)
            flush();
    }

private:
    void flush() {
        BYTE* target = nullptr;
        if (count_ == 0 || !font_.VertexBuffer ||
            FAILED(font_.VertexBuffer->Lock(0, 0, &target, D3DLOCK_DISCARD)))
            return;
        std::memcpy(target, bytes_, size_t(count_) * stride_);
        font_.VertexBuffer->Unlock();
        font_.Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(count_ / 3));
        count_ = 0;
    }

    GlyphFont& font_;
    UINT stride_;
    int count_ = 0;
    BYTE bytes_[kBufferVertices * sizeof(Screen2DVertex)];
};

void setBlendStates(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_SPECULARENABLE, 0);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAREF, 1);
}

void setLinearFilters(IDirect3DDevice8* device) {
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
}

} // namespace

namespace qx::glyphfont {

GlyphFont* Create(const char* faceName, uint32_t size, uint32_t flags) {
    auto* font = new GlyphFont{};
    CopyText(font->FaceName, faceName);
    font->Size = size;
    font->Flags = flags;
    font->TextScale = 1.0f;
    return font;
}

bool MakeDeviceObjects(GlyphFont& font) {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device) {
        AddLog("TEXTURE FONT MANAGER : The engine isn't initialized. couldn't create the texture "
               "font. Check your initialization process");
        return false;
    }
    device->AddRef();
    font.Device = device;
    makeGlyphTexture(font);
    return MakeVertexBuffer(font);
}

bool MakeVertexBuffer(GlyphFont& font) {
    if (!font.Device)
        return false;
    ReleaseVertexBuffer(font);
    return SUCCEEDED(font.Device->CreateVertexBuffer(
        kBufferVertices * sizeof(Screen2DVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
        kScreen2DFvf, D3DPOOL_DEFAULT, &font.VertexBuffer));
}

void ReleaseVertexBuffer(GlyphFont& font) {
    if (font.VertexBuffer)
        font.VertexBuffer->Release();
    font.VertexBuffer = nullptr;
    font.Reserved[0] = font.Reserved[1] = 0;
}

void Destroy(GlyphFont* font) {
    if (!font)
        return;
    ReleaseVertexBuffer(*font);
    if (font->Device)
        font->Device->Release();
    delete font;
}

void Extent(const GlyphFont& font, const char* text, float& width, float& height) {
    float line = lineHeight(font), lines = line, widest = 0, current = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            lines += line;
            current = 0;
        } else if (c >= 32 && c <= 127) {
            const float* g = glyphOf(font, c);
            current += (g[2] - g[0]) * float(font.TextureWidth);
            widest = std::max(widest, current);
        }
    }
    width = std::trunc(widest);
    height = std::trunc(lines);
}

HRESULT Draw2D(GlyphFont& font, float x, float y, uint32_t colour, const char* text,
               uint32_t filterFlag, bool keepStates) {
    IDirect3DDevice8* device = font.Device;
    if (!device || !text)
        return E_FAIL;
    if (!keepStates) {
        setBlendStates(device);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        device->SetVertexShader(kScreen2DFvf);
    }
    device->SetTexture(0, glyphTexture(font));
    device->SetStreamSource(0, font.VertexBuffer, sizeof(Screen2DVertex));
    if (filterFlag & kFiltered)
        setLinearFilters(device);
    float startX = x, line = lineHeight(font);
    {
        VertexQueue queue(font, sizeof(Screen2DVertex));
        for (const char* p = text; *p; ++p) {
            auto c = static_cast<unsigned char>(*p);
            if (c == '\n') {
                x = startX;
                y += line;
                continue;
            }
            if (!hasGlyph(font, c))
                continue;
            const float* g = glyphOf(font, c);
            float w = (g[2] - g[0]) * float(font.TextureWidth) / font.TextScale;
            float h = (g[3] - g[1]) * float(font.TextureHeight) / font.TextScale;
            if (c != ' ') {
                float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
                auto v = [&](float px, float py, float u, float tv) {
                    return Screen2DVertex{px, py, 0.9999f, 0.9999f, colour, u, tv};
                };
                Screen2DVertex six[6] = {v(l, b, g[0], g[3]), v(l, t, g[0], g[1]),
                                         v(r, b, g[2], g[3]), v(r, t, g[2], g[1]),
                                         v(r, b, g[2], g[3]), v(l, t, g[0], g[1])};
                queue.add(six);
            }
            x += w;
        }
    }
    if (!keepStates) {
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        ResendSpecularAndFog();
    }
    return D3D_OK;
}

void Draw3D(GlyphFont& font, const char* text, uint32_t colour, uint32_t flags) {
    IDirect3DDevice8* device = font.Device;
    if (!device || !text)
        return;
    device->SetTexture(0, glyphTexture(font));
    setBlendStates(device);
    device->SetVertexShader(kText3DFvf);
    device->SetPixelShader(0);
    device->SetStreamSource(0, font.VertexBuffer, sizeof(Text3DVertex));
    if (flags & kFiltered)
        setLinearFilters(device);
    if (flags & kTwoSided)
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    float x = 0, y = 0;
    if (flags & kCentred) {
        float width, height;
        Extent(font, text, width, height);
        x = -(width / 10) / 2;
        y = -(height / 10) / 2;
    }
    float startX = x, line = lineHeight(font) / 10;
    float across = float(font.TextureWidth) / (10 * font.TextScale);
    float down = float(font.TextureHeight) / (10 * font.TextScale);
    {
        VertexQueue queue(font, sizeof(Text3DVertex));
        for (const char* p = text; *p; ++p) {
            auto c = static_cast<unsigned char>(*p);
            if (c == '\n') {
                x = startX;
                y -= line;
                continue;
            }
            if (c < 32 || c > 127)
                continue;
            const float* g = glyphOf(font, c);
            float w = (g[2] - g[0]) * across, h = (g[3] - g[1]) * down;
            if (c != ' ') {
                auto v = [&](float px, float py, float u, float tv) {
                    return Text3DVertex{px, py, 0, colour, u, tv};
                };
                Text3DVertex six[6] = {v(x, y, g[0], g[3]),         v(x, y + h, g[0], g[1]),
                                       v(x + w, y, g[2], g[3]),     v(x + w, y + h, g[2], g[1]),
                                       v(x + w, y, g[2], g[3]),     v(x, y + h, g[0], g[1])};
                queue.add(six);
            }
            x += w;
        }
    }
    ResendSpecularAndFog();
}

} // namespace qx::glyphfont
