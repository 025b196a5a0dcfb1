/*
 * Builds a swap chain around a single surface that the chain owns. The constructor creates the
 * back buffer and its GL storage, Resize changes that surface in place so pointers to it stay
 * valid, and the destructor deletes it. Presenting is left to the device.
 */
#include "CSwapChain8.h"

#include "CDevice8.h"

#include <memory>

namespace d3d8gl {

CSwapChain8::CSwapChain8(const InContext& in, CDevice8* device, const D3DPRESENT_PARAMETERS& params,
                         bool implicitChain)
    : CUnknown8(device, implicitChain ? static_cast<IUnknown*>(device) : nullptr), params_(params) {
    // The unique_ptr frees the surface if CreateOwnStorage throws, because a half-built chain
    // never reaches its destructor.
    std::unique_ptr<CSurface8> backBuffer(
        new CSurface8(device, this, params.BackBufferFormat, params.BackBufferWidth,
                      params.BackBufferHeight, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET));
    backBuffer->CreateOwnStorage(in);
    backBuffer_ = backBuffer.release();
    if (implicitChain)
        backBuffer_->SetDeviceOwned();
}

CSwapChain8::~CSwapChain8() {
    delete backBuffer_;
}

HRESULT CSwapChain8::Present(const RECT*, const RECT*, HWND destWindowOverride, const RGNDATA*) {
    return device_->PresentChain(this, destWindowOverride);
}

HRESULT CSwapChain8::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                   IDirect3DSurface8** surface) {
    // A refused call leaves *surface untouched.
    if (!surface || backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

void CSwapChain8::Resize(const InContext& in, const D3DPRESENT_PARAMETERS& params) {
    backBuffer_->Resize(in, params.BackBufferFormat, params.BackBufferWidth, params.BackBufferHeight);
    params_ = params;
}

} // namespace d3d8gl
