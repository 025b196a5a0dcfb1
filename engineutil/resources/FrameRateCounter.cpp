#include "FrameRateCounter.h"

#include "ScreenVertex.h"
#include "device/DeviceState.h"
#include "device/QxDevice.h"

#include "D3DXTexture.h"

#include <cstdio>
#include <cstring>

namespace qx {

FrameRateCounter TheFrameRateCounter;

} // namespace qx

using namespace qx;

namespace {

constexpr int kPictureWidth = 256;
constexpr int kPictureHeight = 16;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr UINT kBufferVertices = 100;

struct GlyphBox {
    char Character;
    int X1, Y1, X2, Y2;
};

constexpr GlyphBox kBoxes[13] = {
    {'0', 2, 1, 12, 15},   {'1', 12, 1, 22, 15},  {'2', 23, 1, 33, 15},   {'3', 34, 1, 45, 15},
    {'4', 46, 1, 57, 15},  {'5', 57, 1, 67, 15},  {'6', 68, 1, 79, 15},   {'7', 79, 1, 89, 15},
    {'8', 89, 1, 100, 15}, {'9', 100, 1, 111, 15}, {'F', 112, 1, 122, 15}, {'P', 125, 1, 136, 15},
    {'S', 138, 1, 148, 15},
};

// 5 x 7 patterns, one row a string, drawn twice as large into the boxes.
constexpr const char* kPatterns[13][7] = {
    {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "},
    {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},
    {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},
    {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "},
    {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "},
    {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "},
    {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "},
    {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "},
    {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "},
    {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "},
    {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "},
    {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "},
    {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "},
};

int glyphIndex(char c) {
    for (int i = 0; i < 13; ++i)
        if (kBoxes[i].Character == c)
            return i;
    return -1;
}

void releaseInto(auto*& pointer) {
    if (pointer)
        pointer->Release();
    pointer = nullptr;
}

bool deviceTakes(D3DFORMAT format) {
    D3DFORMAT checked = format;
    UINT w = kPictureWidth, h = kPictureHeight;
    return SUCCEEDED(D3DXCheckTextureRequirements(CurrentDevice(), &w, &h, nullptr, 0, &checked,
                                                  D3DPOOL_MANAGED)) &&
           checked == format;
}

bool makeGlyphTexture() {
    IDirect3DDevice8* device = CurrentDevice();
    bool full = deviceTakes(D3DFMT_A8R8G8B8);
    HRESULT result = device->CreateTexture(kPictureWidth, kPictureHeight, 1, 0,
                                           full ? D3DFMT_A8R8G8B8 : D3DFMT_A4R4G4B4,
                                           D3DPOOL_MANAGED, &TheFrameRateCounter.Texture);
    if (FAILED(result)) {
        if (full)
            AddLog("TEXTURE FACTORY : Couldn't create the FPS font for an unknown reason. DirectX "
                   "error %d",
                   result);
        else
            AddLog("TEXTURE FACTORY (16bits): Couldn't create the FPS font for an unknown reason. "
                   "DirectX error %d",
                   result);
        return false;
    }
    IDirect3DSurface8* image = nullptr;
    result = device->CreateImageSurface(kPictureWidth, kPictureHeight, D3DFMT_A8R8G8B8, &image);
    if (FAILED(result)) {
        AddLog("TEXTURE FACTORY : Couldn't create the FPS font for an unknown reason. DirectX "
               "error %d",
               result);
        return false;
    }
    static uint32_t pixels[kPictureHeight][kPictureWidth];
    DrawFrameRateGlyphs(pixels);
    RECT whole{0, 0, kPictureWidth, kPictureHeight};
    // Opaque black is the key: only the glyphs stay visible.
    result = D3DXLoadSurfaceFromMemory(image, nullptr, nullptr, pixels, D3DFMT_A8R8G8B8,
                                       kPictureWidth * 4, nullptr, &whole, D3DX_FILTER_POINT,
                                       kOpaqueBlack);
    IDirect3DSurface8* level = nullptr;
    if (SUCCEEDED(result))
        result = TheFrameRateCounter.Texture->GetSurfaceLevel(0, &level);
    if (SUCCEEDED(result))
        result = D3DXLoadSurfaceFromSurface(level, nullptr, nullptr, image, nullptr, nullptr,
                                            D3DX_FILTER_POINT, kOpaqueBlack);
    releaseInto(level);
    releaseInto(image);
    return SUCCEEDED(result);
}

void buildGlyphRectangles() {
    for (int i = 0; i < 13; ++i) {
        const GlyphBox& box = kBoxes[i];
        TheFrameRateCounter.Glyphs[i] = {float(box.X1) / kPictureWidth,
                                         float(box.Y1) / kPictureHeight,
                                         float(box.X2) / kPictureWidth,
                                         float(box.Y2) / kPictureHeight, box.X2 - box.X1};
    }
}

// The rate's text as glyph quads from x = 5; what has no glyph (a minus sign) is skipped.
void rebuildVertices(int32_t rate) {
    char text[24];
    std::snprintf(text, sizeof text, "%d FPS", rate);
    Screen2DVertex* vertices = nullptr;
    TheFrameRateCounter.GlyphCount = 0;
    if (FAILED(TheFrameRateCounter.Buffer->Lock(0, 0, reinterpret_cast<BYTE**>(&vertices),
                                                D3DLOCK_DISCARD)))
        return;
    float x = 5.0f;
    int count = 0;
    for (const char* c = text; *c; ++c) {
        if (*c == ' ') {
            x += 10.0f;
            continue;
        }
        int index = glyphIndex(*c);
        if (index < 0 || (count + 1) * 6 > int(kBufferVertices))
            continue;
        const FrameRateGlyph& g = TheFrameRateCounter.Glyphs[index];
        float right = x + float(g.Width);
        auto corner = [&](float px, float py, float u, float v) {
            return Screen2DVertex{px, py, 0.0001f, 0.001f, kRed, u, v};
        };
        Screen2DVertex quad[6] = {corner(x, 5, g.U1, g.V1),     corner(right, 5, g.U2, g.V1),
                                  corner(x, 19, g.U1, g.V2),    corner(right, 5, g.U2, g.V1),
                                  corner(x, 19, g.U1, g.V2),    corner(right, 19, g.U2, g.V2)};
        std::memcpy(vertices + count * 6, quad, sizeof quad);
        ++count;
        x = right;
    }
    TheFrameRateCounter.Buffer->Unlock();
    TheFrameRateCounter.GlyphCount = count;
}

void drawVertices() {
    IDirect3DDevice8* device = CurrentDevice();
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    device->SetRenderState(D3DRS_SPECULARENABLE, 0);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTexture(0, TheFrameRateCounter.Texture);
    device->SetVertexShader(kScreen2DFvf);
    device->SetIndices(nullptr, 0);
    device->SetStreamSource(0, TheFrameRateCounter.Buffer, sizeof(Screen2DVertex));
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(TheFrameRateCounter.GlyphCount * 2));
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
}

} // namespace

namespace qx {

void DrawFrameRateGlyphs(uint32_t (&pixels)[16][256]) {
    for (auto& row : pixels)
        for (uint32_t& pixel : row)
            pixel = kOpaqueBlack;
    for (int i = 0; i < 13; ++i)
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column) {
                if (kPatterns[i][row][column] != '#')
                    continue;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        pixels[kBoxes[i].Y1 + row * 2 + dy][kBoxes[i].X1 + column * 2 + dx] =
                            0xFFFFFFFFu;
            }
}

bool BuildFrameRateCounter() {
    ReleaseFrameRateCounter();
    if (!CurrentDevice() || !makeGlyphTexture())
        return false;
    buildGlyphRectangles();
    if (!CreateFrameRateBuffer())
        return false;
    return true;
}

void ReleaseFrameRateCounter() {
    releaseInto(TheFrameRateCounter.Texture);
    releaseInto(TheFrameRateCounter.Buffer);
    TheFrameRateCounter = FrameRateCounter{};
}

void ReleaseFrameRateBuffer() {
    releaseInto(TheFrameRateCounter.Buffer);
}

bool CreateFrameRateBuffer() {
    if (!TheFrameRateCounter.Texture)
        return true;
    releaseInto(TheFrameRateCounter.Buffer);
    HRESULT result = CurrentDevice()->CreateVertexBuffer(
        kBufferVertices * sizeof(Screen2DVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
        kScreen2DFvf, D3DPOOL_DEFAULT, &TheFrameRateCounter.Buffer);
    if (FAILED(result)) {
        AddLog("TEXTURE FACTORY : Couldn't create the vertex buffer for the fps display. DirectX "
               "error : %d",
               result);
        return false;
    }
    // The new buffer is empty: the next rate is written into it whatever it is.
    TheFrameRateCounter.LastDrawn = 0;
    TheFrameRateCounter.GlyphCount = 0;
    return true;
}

} // namespace qx

int32_t TextureFactory_WriteFrameRate(int32_t framesPerSecond) {
    FrameRateCounter& counter = TheFrameRateCounter;
    if (!counter.Texture || !counter.Buffer || !CurrentDevice())
        return 1;
    if (framesPerSecond != counter.LastDrawn)
        rebuildVertices(framesPerSecond);
    counter.LastDrawn = framesPerSecond;
    if (counter.GlyphCount > 0)
        drawVertices();
    return 1;
}
