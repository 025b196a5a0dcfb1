#include "CBuffer8.h"

#include "CDevice8.h"

#include <GL/glext.h>

#include <algorithm>

namespace d3d8gl {

BufferStore::BufferStore(CDevice8* device, UINT length) : device_(device), data_(length, 0) {
    device_->MakeCurrent();
    glGenBuffers(1, &glBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, glBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(length), data_.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

BufferStore::~BufferStore() {
    device_->MakeCurrent();
    glDeleteBuffers(1, &glBuffer_);
}

HRESULT BufferStore::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    if (!data || offset > data_.size())
        return D3DERR_INVALIDCALL;
    if (size == 0)
        size = UINT(data_.size()) - offset;
    if (size > data_.size() - offset)
        return D3DERR_INVALIDCALL;
    if (!(flags & D3DLOCK_READONLY)) {
        if (lockCount_ == 0 || dirtyBegin_ == dirtyEnd_) {
            dirtyBegin_ = offset;
            dirtyEnd_ = offset + size;
        } else {
            dirtyBegin_ = std::min(dirtyBegin_, offset);
            dirtyEnd_ = std::max(dirtyEnd_, offset + size);
        }
    }
    ++lockCount_;
    *data = data_.data() + offset;
    return D3D_OK;
}

HRESULT BufferStore::Unlock() {
    if (lockCount_ == 0)
        return D3DERR_INVALIDCALL;
    if (--lockCount_ > 0 || dirtyBegin_ == dirtyEnd_)
        return D3D_OK;
    device_->MakeCurrent();
    glBindBuffer(GL_ARRAY_BUFFER, glBuffer_);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(dirtyBegin_), GLsizeiptr(dirtyEnd_ - dirtyBegin_),
                    data_.data() + dirtyBegin_);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    dirtyBegin_ = dirtyEnd_ = 0;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------

CVertexBuffer8::CVertexBuffer8(CDevice8* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : device_(device), store_(device, length), usage_(usage), fvf_(fvf), pool_(pool) {
    device_->AddRef();
}

CVertexBuffer8::~CVertexBuffer8() = default;

HRESULT CVertexBuffer8::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 ||
        riid == IID_IDirect3DVertexBuffer8) {
        AddRef();
        *object = static_cast<IDirect3DVertexBuffer8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CVertexBuffer8::AddRef() {
    return ++refs_;
}

ULONG CVertexBuffer8::Release() {
    ULONG left = --refs_;
    if (left == 0) {
        CDevice8* device = device_;
        delete this;
        device->Release();
    }
    return left;
}

HRESULT CVertexBuffer8::GetDevice(IDirect3DDevice8** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

DWORD CVertexBuffer8::SetPriority(DWORD priority) {
    DWORD old = priority_;
    priority_ = priority;
    return old;
}

HRESULT CVertexBuffer8::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    return store_.Lock(offset, size, data, flags);
}

HRESULT CVertexBuffer8::Unlock() {
    return store_.Unlock();
}

HRESULT CVertexBuffer8::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = store_.Length();
    desc->FVF = fvf_;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------

CIndexBuffer8::CIndexBuffer8(CDevice8* device, UINT length, DWORD usage, D3DFORMAT format,
                             D3DPOOL pool)
    : device_(device), store_(device, length), usage_(usage), format_(format), pool_(pool) {
    device_->AddRef();
}

CIndexBuffer8::~CIndexBuffer8() = default;

HRESULT CIndexBuffer8::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 ||
        riid == IID_IDirect3DIndexBuffer8) {
        AddRef();
        *object = static_cast<IDirect3DIndexBuffer8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CIndexBuffer8::AddRef() {
    return ++refs_;
}

ULONG CIndexBuffer8::Release() {
    ULONG left = --refs_;
    if (left == 0) {
        CDevice8* device = device_;
        delete this;
        device->Release();
    }
    return left;
}

HRESULT CIndexBuffer8::GetDevice(IDirect3DDevice8** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

DWORD CIndexBuffer8::SetPriority(DWORD priority) {
    DWORD old = priority_;
    priority_ = priority;
    return old;
}

HRESULT CIndexBuffer8::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    return store_.Lock(offset, size, data, flags);
}

HRESULT CIndexBuffer8::Unlock() {
    return store_.Unlock();
}

HRESULT CIndexBuffer8::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = store_.Length();
    return D3D_OK;
}

} // namespace d3d8gl
