// QueryInterface as every object of the layer answers it: with its one interface for IID_IUnknown
// and its own ids, adding a reference.
#pragma once

#include "D3D8.h"

namespace d3d8gl {

template <const IID&... Iids, class Interface>
HRESULT QueryInterfaceOf(Interface* self, REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || ((riid == Iids) || ...)) {
        self->AddRef();
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

} // namespace d3d8gl
