// The COM plumbing every object a device hands out shares: QueryInterface over a fixed list of
// interface ids, reference counting, GetDevice, private data and priority. Each class derives from
// one of these with itself as Derived, so Release can delete it without virtual destructors.
#pragma once

#include "ComObject.h"
#include "D3D8.h"

namespace d3d8gl {

class CDevice8;

// The device reference a child holds, taken where CDevice8 is a complete type.
void AddRefDevice(CDevice8* device);
void ReleaseDevice(CDevice8* device);
HRESULT HandOutDevice(CDevice8* device, IDirect3DDevice8** out);

// IUnknown for an object a device created. Without a lender the object counts its own references
// and holds one on the device while it lives; with one (its container, or the device itself) it
// borrows the lender's count and holds none.
template <class Derived, class Interface, const IID&... Iids> class CUnknown8 : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return QueryInterfaceOf<Iids...>(static_cast<Interface*>(this), riid, object);
    }

    ULONG AddRef() override { return lender_ ? lender_->AddRef() : ++refs_; }

    ULONG Release() override {
        if (lender_)
            return lender_->Release();
        ULONG left = --refs_;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

protected:
    explicit CUnknown8(CDevice8* device, IUnknown* lender = nullptr)
        : device_(device), lender_(lender) {
        if (!lender_)
            AddRefDevice(device_);
    }
    // Last of the object's parts to go, also when its making ran out of memory half way.
    ~CUnknown8() {
        if (!lender_)
            ReleaseDevice(device_);
    }

    CDevice8* const device_;

private:
    IUnknown* const lender_;
    ULONG refs_ = 1;
};

// What surfaces and resources add: their device and no private data.
template <class Derived, class Interface, const IID&... Iids>
class CDeviceChild8 : public CUnknown8<Derived, Interface, Iids...> {
public:
    HRESULT GetDevice(IDirect3DDevice8** device) override {
        return HandOutDevice(this->device_, device);
    }
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return D3D_OK; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
    HRESULT FreePrivateData(REFGUID) override { return D3DERR_NOTFOUND; }

protected:
    using CUnknown8<Derived, Interface, Iids...>::CUnknown8;
    ~CDeviceChild8() = default;
};

// A resource: buffers and textures, always counting their own references.
template <class Derived, class Interface, D3DRESOURCETYPE Type, const IID&... Iids>
class CResource8 : public CDeviceChild8<Derived, Interface, IID_IDirect3DResource8, Iids...> {
public:
    DWORD SetPriority(DWORD priority) override {
        DWORD old = priority_;
        priority_ = priority;
        return old;
    }
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return Type; }

protected:
    explicit CResource8(CDevice8* device)
        : CDeviceChild8<Derived, Interface, IID_IDirect3DResource8, Iids...>(device) {}
    ~CResource8() = default;

private:
    DWORD priority_ = 0;
};

} // namespace d3d8gl
