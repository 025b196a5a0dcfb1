// Vertex and index buffers: a CPU copy that Lock hands out, mirrored into a GL buffer object on
// Unlock (only the bytes that were locked).
#pragma once

#include "D3D8.h"

#include <GL/gl.h>

#include <vector>

namespace d3d8gl {

class CDevice8;

class BufferStore {
public:
    BufferStore(CDevice8* device, UINT length);
    ~BufferStore();
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT Unlock();
    const uint8_t* Data() const { return data_.data(); }
    UINT Length() const { return UINT(data_.size()); }
    GLuint GLBuffer() const { return glBuffer_; }

private:
    CDevice8* device_;
    std::vector<uint8_t> data_;
    GLuint glBuffer_ = 0;
    int lockCount_ = 0;
    UINT dirtyBegin_ = 0;
    UINT dirtyEnd_ = 0;
};

class CVertexBuffer8 final : public IDirect3DVertexBuffer8 {
public:
    CVertexBuffer8(CDevice8* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~CVertexBuffer8();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return D3D_OK; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
    HRESULT FreePrivateData(REFGUID) override { return D3DERR_NOTFOUND; }
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    const BufferStore& Store() const { return store_; }

private:
    CDevice8* device_;
    ULONG refs_ = 1;
    BufferStore store_;
    DWORD usage_;
    DWORD fvf_;
    D3DPOOL pool_;
    DWORD priority_ = 0;
};

class CIndexBuffer8 final : public IDirect3DIndexBuffer8 {
public:
    CIndexBuffer8(CDevice8* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~CIndexBuffer8();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return D3D_OK; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
    HRESULT FreePrivateData(REFGUID) override { return D3DERR_NOTFOUND; }
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    const BufferStore& Store() const { return store_; }
    D3DFORMAT Format() const { return format_; }

private:
    CDevice8* device_;
    ULONG refs_ = 1;
    BufferStore store_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    DWORD priority_ = 0;
};

} // namespace d3d8gl
