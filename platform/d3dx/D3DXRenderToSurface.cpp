#include "D3DXRenderToSurface.h"

#include "D3DXObject.h"
#include "OutOfMemory.h"

namespace {

template <typename T> void releaseInto(T*& pointer) {
    if (pointer)
        pointer->Release();
    pointer = nullptr;
}

class RenderToSurface final : public d3dx::D3DXObject<ID3DXRenderToSurface> {
public:
    RenderToSurface(IDirect3DDevice8* device, const D3DXRTS_DESC& desc)
        : D3DXObject(device), desc_(desc) {}

    HRESULT GetDesc(D3DXRTS_DESC* desc) override {
        if (!desc)
            return D3DERR_INVALIDCALL;
        *desc = desc_;
        return D3D_OK;
    }

    HRESULT BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport) override {
        if (!surface || inScene_ || lost_)
            return D3DERR_INVALIDCALL;
        // The device refuses a second scene: test that before the targets are moved.
        if (FAILED(device_->BeginScene()))
            return D3DERR_INVALIDCALL;
        device_->GetRenderTarget(&savedTarget_);
        device_->GetDepthStencilSurface(&savedDepth_);
        device_->GetViewport(&savedViewport_);
        if (FAILED(device_->SetRenderTarget(surface, depth_))) {
            device_->EndScene();
            restoreTargets();
            return D3DERR_INVALIDCALL;
        }
        if (viewport)
            device_->SetViewport(viewport);
        inScene_ = true;
        return D3D_OK;
    }

    HRESULT EndScene() override {
        if (!inScene_)
            return D3DERR_INVALIDCALL;
        inScene_ = false;
        HRESULT result = device_->EndScene();
        restoreTargets();
        return result;
    }

    HRESULT OnLostDevice() override {
        if (inScene_)
            EndScene();
        releaseInto(depth_);
        lost_ = true;
        return D3D_OK;
    }

    HRESULT OnResetDevice() override {
        HRESULT result = makeDepth();
        lost_ = FAILED(result);
        return result;
    }

    HRESULT makeDepth() {
        releaseInto(depth_);
        if (!desc_.DepthStencil)
            return D3D_OK;
        return device_->CreateDepthStencilSurface(desc_.Width, desc_.Height,
                                                  desc_.DepthStencilFormat, D3DMULTISAMPLE_NONE,
                                                  &depth_);
    }

private:
    ~RenderToSurface() {
        if (inScene_)
            EndScene();
        releaseInto(depth_);
    }

    void restoreTargets() {
        if (savedTarget_)
            device_->SetRenderTarget(savedTarget_, savedDepth_);
        device_->SetViewport(&savedViewport_);
        releaseInto(savedTarget_);
        releaseInto(savedDepth_);
    }

    D3DXRTS_DESC desc_;
    IDirect3DSurface8* depth_ = nullptr;
    IDirect3DSurface8* savedTarget_ = nullptr;
    IDirect3DSurface8* savedDepth_ = nullptr;
    D3DVIEWPORT8 savedViewport_{};
    bool inScene_ = false;
    bool lost_ = false;
};

} // namespace

HRESULT D3DXCreateRenderToSurface(IDirect3DDevice8* device, UINT width, UINT height,
                                  D3DFORMAT format, BOOL depthStencil,
                                  D3DFORMAT depthStencilFormat, ID3DXRenderToSurface** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!device || width == 0 || height == 0)
        return D3DERR_INVALIDCALL;
    RenderToSurface* object = nullptr;
    if (HRESULT made = d3d8gl::CatchOutOfMemory([&] {
            object = new RenderToSurface(
                device, D3DXRTS_DESC{width, height, format, depthStencil, depthStencilFormat});
            return D3D_OK;
        });
        FAILED(made))
        return made;
    HRESULT result = object->makeDepth();
    if (FAILED(result)) {
        object->Release();
        return result;
    }
    *out = object;
    return D3D_OK;
}
