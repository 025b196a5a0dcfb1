#include "CSwapChain8.h"

#include "CDevice8.h"

namespace d3d8gl {

CSwapChain8::CSwapChain8(const InContext& in, CDevice8* device, const D3DPRESENT_PARAMETERS& params,
                         bool implicitChain)
    : CUnknown8(device, implicitChain ? static_cast<IUnknown*>(device) : nullptr), params_(params) {
    backBuffer_ = new CSurface8(device, this, params.BackBufferFormat, params.BackBufferWidth,
                                params.BackBufferHeight, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    backBuffer_->CreateOwnStorage(in);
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
    if (!surface || backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

void CSwapChain8::Resize(const InContext& in, const D3DPRESENT_PARAMETERS& params) {
    params_ = params;
    backBuffer_->format_ = params.BackBufferFormat;
    backBuffer_->Resize(in, params.BackBufferWidth, params.BackBufferHeight);
}

} // namespace d3d8gl
