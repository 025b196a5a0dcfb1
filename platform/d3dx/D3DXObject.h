#pragma once

// What every D3DX-style object of a device shares: the reference count, the device it holds a
// reference on, and QueryInterface answering only for nothing.
#include "D3D8.h"

#include <atomic>

namespace d3dx {

template <class Interface> class D3DXObject : public Interface {
public:
    explicit D3DXObject(IDirect3DDevice8* device) : device_(device) { device_->AddRef(); }

    HRESULT QueryInterface(REFIID, void** object) override {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice8** device) override {
        if (!device)
            return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }

protected:
    virtual ~D3DXObject() { device_->Release(); }

    IDirect3DDevice8* device_;

private:
    std::atomic<ULONG> references_{1};
};

} // namespace d3dx
