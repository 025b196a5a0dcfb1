// A swap chain: one back buffer presented to a window. The device's own chain lends its
// reference count from the device; an additional chain counts for itself.
#pragma once

#include "CResource8.h"
#include "CSurface8.h"
#include "D3D8.h"

namespace d3d8gl {

class CDevice8;
class InContext;

class CSwapChain8 final
    : public CUnknown8<CSwapChain8, IDirect3DSwapChain8, IID_IDirect3DSwapChain8> {
public:
    CSwapChain8(const InContext& in, CDevice8* device, const D3DPRESENT_PARAMETERS& params,
                bool implicitChain);
    ~CSwapChain8();

    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface8** surface) override;

    CSurface8* BackBuffer() const { return backBuffer_; }
    const D3DPRESENT_PARAMETERS& Params() const { return params_; }
    void Resize(const InContext& in, const D3DPRESENT_PARAMETERS& params);
    // Where a frame goes when its window is not registered.
    std::vector<uint32_t>& SpareFrame() { return spareFrame_; }

private:
    D3DPRESENT_PARAMETERS params_;
    CSurface8* backBuffer_;
    std::vector<uint32_t> spareFrame_;
};

} // namespace d3d8gl
