// Vertex and index buffers: a CPU copy that Lock hands out, mirrored into a GL buffer object
// made when a draw first needs it, and kept up to date on Unlock (only the bytes locked).
#pragma once

#include "CResource8.h"
#include "D3D8.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3d8gl {

class CDevice8;
class InContext;

class BufferStore {
public:
    BufferStore(CDevice8* device, UINT length);
    ~BufferStore();
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT Unlock();
    const uint8_t* Data() const { return data_.data(); }
    UINT Length() const { return UINT(data_.size()); }
    GLuint GLBuffer(const InContext& in) const;

    // The box around the positions of some of the vertices, kept until the buffer is locked
    // for writing again: lights limited to a range need it on every lit draw.
    struct PositionBox {
        size_t base = 0;
        UINT stride = 0, lo = 0, hi = 0;
        float low[3] = {}, high[3] = {};
    };
    const PositionBox& Box(size_t base, UINT stride, UINT lo, UINT hi) const;

    // The least and greatest of some indices, kept the same way: an indexed draw from a buffer
    // needs them every time, and draws repeat the same ranges.
    struct IndexSpan {
        size_t offset = 0;
        UINT count = 0;
        bool index32 = false;
        UINT least = 0, most = 0;
    };
    const IndexSpan& Span(size_t offset, UINT count, bool index32) const;

private:
    CDevice8* device_;
    std::vector<uint8_t> data_;
    mutable GLuint glBuffer_ = 0;
    int lockCount_ = 0;
    UINT dirtyBegin_ = 0;
    UINT dirtyEnd_ = 0;
    mutable PositionBox box_;
    mutable bool boxKnown_ = false;
    mutable IndexSpan span_;
    mutable bool spanKnown_ = false;
};

// The box around the positions (the first three floats) of vertices lo to hi - 1.
void BoxAroundPositions(const uint8_t* vertices, UINT stride, UINT lo, UINT hi, float low[3],
                        float high[3]);

// The least and greatest of count 16- or 32-bit indices.
void IndexBounds(const uint8_t* indices, UINT count, bool index32, UINT& least, UINT& most);

// What vertex and index buffers share; each adds the format part of its descriptor.
template <class Derived, class Interface, class Desc, D3DRESOURCETYPE Type, const IID& Iid>
class CBuffer8 : public CResource8<Derived, Interface, Type, Iid> {
public:
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override {
        return store_.Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return store_.Unlock(); }
    HRESULT GetDesc(Desc* desc) override {
        if (!desc)
            return D3DERR_INVALIDCALL;
        desc->Type = Type;
        desc->Usage = usage_;
        desc->Pool = pool_;
        desc->Size = store_.Length();
        static_cast<const Derived*>(this)->FillFormat(*desc);
        return D3D_OK;
    }

    const BufferStore& Store() const { return store_; }

protected:
    CBuffer8(CDevice8* device, UINT length, DWORD usage, D3DPOOL pool)
        : CResource8<Derived, Interface, Type, Iid>(device), store_(device, length), usage_(usage),
          pool_(pool) {}
    ~CBuffer8() = default;

private:
    BufferStore store_;
    DWORD usage_;
    D3DPOOL pool_;
};

class CVertexBuffer8 final
    : public CBuffer8<CVertexBuffer8, IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC,
                      D3DRTYPE_VERTEXBUFFER, IID_IDirect3DVertexBuffer8> {
public:
    CVertexBuffer8(CDevice8* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : CBuffer8(device, length, usage, pool), fvf_(fvf) {}

    void FillFormat(D3DVERTEXBUFFER_DESC& desc) const {
        desc.Format = D3DFMT_VERTEXDATA;
        desc.FVF = fvf_;
    }

private:
    DWORD fvf_;
};

class CIndexBuffer8 final
    : public CBuffer8<CIndexBuffer8, IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC,
                      D3DRTYPE_INDEXBUFFER, IID_IDirect3DIndexBuffer8> {
public:
    CIndexBuffer8(CDevice8* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : CBuffer8(device, length, usage, pool), format_(format) {}

    void FillFormat(D3DINDEXBUFFER_DESC& desc) const { desc.Format = format_; }
    D3DFORMAT Format() const { return format_; }

private:
    D3DFORMAT format_;
};

} // namespace d3d8gl
