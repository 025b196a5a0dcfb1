#include "CSwapChain8.h"

#include "CDevice8.h"

namespace d3d8gl {

CSwapChain8::CSwapChain8(CDevice8* device, const D3DPRESENT_PARAMETERS& params, bool implicitChain)
    : device_(device), implicit_(implicitChain), params_(params) {
    if (!implicit_)
        device_->AddRef();
    backBuffer_ = new CSurface8(device, this, params.BackBufferFormat, params.BackBufferWidth,
                                params.BackBufferHeight, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    backBuffer_->CreateOwnStorage();
    if (implicit_)
        backBuffer_->SetDeviceOwned();
}

CSwapChain8::~CSwapChain8() {
    delete backBuffer_;
}

HRESULT CSwapChain8::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DSwapChain8) {
        AddRef();
        *object = static_cast<IDirect3DSwapChain8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CSwapChain8::AddRef() {
    if (implicit_)
        return device_->AddRef();
    return ++refs_;
}

ULONG CSwapChain8::Release() {
    if (implicit_)
        return device_->Release();
    ULONG left = --refs_;
    if (left == 0) {
        CDevice8* device = device_;
        delete this;
        device->Release();
    }
    return left;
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

void CSwapChain8::Resize(const D3DPRESENT_PARAMETERS& params) {
    params_ = params;
    backBuffer_->format_ = params.BackBufferFormat;
    backBuffer_->Resize(params.BackBufferWidth, params.BackBufferHeight);
}

} // namespace d3d8gl
