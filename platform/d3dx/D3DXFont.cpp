/*
 * Draws text by rasterising each line with GDI into a 32-bit picture, copying that into a
 * temporary texture and drawing one screen-space quad with it. A draw call splits the text at line
 * feeds, sets the render states once and stacks the lines downward. Begin saves the device's
 * states and End restores them; a draw outside such a pair makes its own. Running out of memory
 * travels as std::bad_alloc up to the draw call, which turns it into a height of 0.
 */
#include "D3DXFont.h"

#include "D3DXObject.h"
#include "OutOfMemory.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Field order and sizes must match kTextFvf: transformed position, diffuse colour, one pair of
// texture coordinates, with no padding between them.
struct TextVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kTextFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// One line of text rasterised: white with the glyphs' coverage as alpha.
struct LinePicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

LinePicture rasterise(HFONT font, const std::string& line) {
    LinePicture picture;
    HDC context = CreateCompatibleDC(nullptr);
    SelectObject(context, font);
    SIZE size{};
    GetTextExtentPoint32A(context, line.c_str(), int(line.size()), &size);
    picture.width = size.cx, picture.height = size.cy;
    if (size.cx > 0 && size.cy > 0) {
        BITMAPINFO info{};
        // The negative height asks for a top-down bitmap, so row 0 is the top of the picture as it
        // is in a texture; 32-bit rows need no padding.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(context, bitmap);
        SetTextColor(context, RGB(255, 255, 255));
        SetBkColor(context, RGB(0, 0, 0));
        SetBkMode(context, OPAQUE);
        TextOutA(context, 0, 0, line.c_str(), int(line.size()));
        const auto* grey = static_cast<const uint32_t*>(bits);
        picture.pixels.resize(size_t(size.cx) * size.cy);
        // Text is white on black, so the low byte serves as the coverage: 0x00808080 becomes
        // 0x80FFFFFF.
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            picture.pixels[i] = (grey[i] & 0xFF) << 24 | 0xFFFFFF;
        DeleteObject(bitmap);
    }
    DeleteDC(context);
    return picture;
}

class Font final : public d3dx::D3DXObject<ID3DXFont> {
public:
    Font(IDirect3DDevice8* device, HFONT font) : D3DXObject(device), font_(font) {}


    HRESULT Begin() override {
        if (began_)
            return D3DERR_INVALIDCALL;
        if (FAILED(device_->CreateStateBlock(D3DSBT_ALL, &savedStates_)))
            return D3DERR_INVALIDCALL;
        began_ = true;
        return D3D_OK;
    }

    HRESULT End() override {
        if (!began_)
            return D3DERR_INVALIDCALL;
        began_ = false;
        device_->ApplyStateBlock(savedStates_);
        device_->DeleteStateBlock(savedStates_);
        return D3D_OK;
    }

    // Without the memory for a line's picture nothing more is drawn, and 0 answered.
    INT DrawTextA(const char* text, INT count, RECT* rect, DWORD, D3DCOLOR colour) override {
        if (!text || !rect || lost_)
            return 0;
        bool bracket = !began_;
        if (bracket && FAILED(Begin()))
            return 0;
        // The exception is caught inside the bracket, so End still restores the states after a
        // failed allocation.
        INT height =
            d3d8gl::CatchOutOfMemory<INT>(0, [&] { return drawText(text, count, *rect, colour); });
        if (bracket)
            End();
        return height;
    }

    // No texture outlives the drawing of its line; the flag just makes DrawTextA return 0 until
    // OnResetDevice.
    HRESULT OnLostDevice() override {
        lost_ = true;
        return D3D_OK;
    }
    HRESULT OnResetDevice() override {
        lost_ = false;
        return D3D_OK;
    }

private:
    // A Begin left open is closed here, so the device gets its states back and the block is
    // deleted.
    ~Font() {
        if (began_)
            End();
    }

    INT drawText(const char* text, INT count, const RECT& rect, D3DCOLOR colour) {
        std::string all = count < 0 ? std::string(text) : std::string(text, strnlen(text, count));
        setStates();
        int top = rect.top;
        size_t start = 0;
        // The <= lets a trailing line feed add an empty last line: for "a\n" the second pass
        // starts at 2, equal to the size, and a blank line's height is added.
        while (start <= all.size()) {
            size_t end = all.find('\n', start);
            std::string line = all.substr(start, end == std::string::npos ? end : end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            top += drawLine(line, rect.left, top, colour);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return top - rect.top;
    }

    void setStates() {
        device_->SetRenderState(D3DRS_LIGHTING, 0);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        device_->SetRenderState(D3DRS_FOGENABLE, 0);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // The texture's colour is white, so the product is the text colour, and the alpha is the
        // glyph coverage times the colour's alpha; a colour with zero alpha draws nothing visible.
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device_->SetVertexShader(kTextFvf);
    }

    // Draws one line with its top-left at (x, y); returns the line's height.
    int drawLine(const std::string& line, int x, int y, D3DCOLOR colour) {
        // A blank line is measured as a space so that it still takes up a line's height.
        LinePicture picture = rasterise(font_, line.empty() ? " " : line);
        if (line.empty() || picture.width == 0)
            return picture.height;
        IDirect3DTexture8* texture = nullptr;
        HRESULT hr = device_->CreateTexture(UINT(picture.width), UINT(picture.height), 1, 0,
                                            D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
        if (hr == E_OUTOFMEMORY)
            throw std::bad_alloc(); // as for the picture: the text is not drawn
        // Other failures skip the picture but still count the height, so following lines keep
        // their place.
        if (FAILED(hr))
            return picture.height;
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
            for (int row = 0; row < picture.height; ++row)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch,
                            picture.pixels.data() + size_t(row) * picture.width,
                            size_t(picture.width) * 4);
            texture->UnlockRect(0);
        }
        // Direct3D 8 puts pixel centres at whole coordinates, so the half-pixel shift lines texels
        // up with pixels: x 10 and width 20 give 9.5 to 29.5, covering pixels 10 to 29.
        float left = float(x) - 0.5f, top = float(y) - 0.5f;
        float right = left + float(picture.width), bottom = top + float(picture.height);
        TextVertex quad[4] = {{left, top, 0, 1, colour, 0, 0},
                              {right, top, 0, 1, colour, 1, 0},
                              {left, bottom, 0, 1, colour, 0, 1},
                              {right, bottom, 0, 1, colour, 1, 1}};
        device_->SetTexture(0, texture);
        hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TextVertex));
        // Unbound so the device keeps no reference to the texture, which is then released before
        // the throw below can skip it.
        device_->SetTexture(0, nullptr);
        texture->Release();
        if (hr == E_OUTOFMEMORY)
            throw std::bad_alloc();
        return picture.height;
    }

    HFONT font_;
    DWORD savedStates_ = 0;
    bool began_ = false;
    bool lost_ = false;
};

} // namespace

HRESULT D3DXCreateFont(IDirect3DDevice8* device, HFONT font, ID3DXFont** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!device || !font)
        return D3DERR_INVALIDCALL;
    // If the allocation throws, the assignment never happens and *out stays null.
    return d3d8gl::CatchOutOfMemory([&] { return *out = new Font(device, font), D3D_OK; });
}
