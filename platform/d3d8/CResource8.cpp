#include "CResource8.h"

#include "CDevice8.h"

namespace d3d8gl {

void AddRefDevice(CDevice8* device) {
    device->AddRef();
}

void ReleaseDevice(CDevice8* device) {
    device->Release();
}

HRESULT HandOutDevice(CDevice8* device, IDirect3DDevice8** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    device->AddRef();
    *out = device;
    return D3D_OK;
}

} // namespace d3d8gl
