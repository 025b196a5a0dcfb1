#pragma once

// D3DX-style font object: 2D text drawn with a GDI font, each string rasterised into a
// texture and drawn as one screen quad in the text colour.
#include "D3D8.h"
#include "GdiText.h"

#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_NOCLIP 0x00000100u

struct ID3DXFont : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    // Keeps the device's states from Begin to End; DrawTextA outside them brackets itself.
    virtual HRESULT Begin() = 0;
    // Draws from the rectangle's top-left corner (the text is never clipped to it); a count
    // of -1 means up to the terminator. Returns the height drawn, 0 on failure.
    virtual INT DrawTextA(const char* text, INT count, RECT* rect, DWORD format,
                          D3DCOLOR colour) = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;

protected:
    ~ID3DXFont() = default;
};

// The object keeps using the font; the caller keeps owning it.
HRESULT D3DXCreateFont(IDirect3DDevice8* device, HFONT font, ID3DXFont** out);
