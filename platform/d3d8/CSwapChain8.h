// A swap chain: one back buffer presented to a window. The device's own chain lends its
// reference count from the device; an additional chain counts for itself.
#pragma once

#include "CSurface8.h"
#include "D3D8.h"

namespace d3d8gl {

class CDevice8;

class CSwapChain8 final : public IDirect3DSwapChain8 {
public:
    CSwapChain8(CDevice8* device, const D3DPRESENT_PARAMETERS& params, bool implicitChain);
    ~CSwapChain8();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface8** surface) override;

    CSurface8* BackBuffer() const { return backBuffer_; }
    const D3DPRESENT_PARAMETERS& Params() const { return params_; }
    void Resize(const D3DPRESENT_PARAMETERS& params);
    // Where a frame goes when its window is not registered.
    std::vector<uint32_t>& SpareFrame() { return spareFrame_; }

private:
    CDevice8* device_;
    bool implicit_;
    ULONG refs_ = 1;
    D3DPRESENT_PARAMETERS params_;
    CSurface8* backBuffer_;
    std::vector<uint32_t> spareFrame_;
};

} // namespace d3d8gl
