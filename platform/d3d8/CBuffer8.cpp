#include "CBuffer8.h"

#include "CDevice8.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>

namespace d3d8gl {

BufferStore::BufferStore(CDevice8* device, UINT length) : device_(device), data_(length, 0) {}

BufferStore::~BufferStore() {
    if (!glBuffer_)
        return;
    const ContextUse context = device_->UseContext("Release");
    if (!context)
        return; // the GL buffer stays until the device's context ends
    device_->ForgetGLBuffer(glBuffer_);
    glDeleteBuffers(1, &glBuffer_);
}

// The GL copy is made when a draw first needs it, from the bytes written by then: a buffer
// filled once after creation (every model's) is copied to GL once instead of zeroed there
// first, and one never drawn (most of an animated model's key frames, for a while) costs no
// GL memory.
GLuint BufferStore::GLBuffer(const InContext&) const {
    if (glBuffer_)
        return glBuffer_;
    glGenBuffers(1, &glBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, glBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data_.size()), data_.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return glBuffer_;
}

HRESULT BufferStore::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    if (!data || offset > data_.size())
        return D3DERR_INVALIDCALL;
    if (size == 0)
        size = UINT(data_.size()) - offset;
    if (size > data_.size() - offset)
        return D3DERR_INVALIDCALL;
    if (!(flags & D3DLOCK_READONLY)) {
        boxKnown_ = false;
        spanKnown_ = false;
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
    if (!glBuffer_) { // the GL copy, made when first needed, takes every byte then
        dirtyBegin_ = dirtyEnd_ = 0;
        return D3D_OK;
    }
    const ContextUse context = device_->UseContext("Unlock");
    if (!context) {
        ++lockCount_; // still locked, to be unlocked again
        return D3DERR_NOTAVAILABLE;
    }
    glBindBuffer(GL_ARRAY_BUFFER, glBuffer_);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(dirtyBegin_), GLsizeiptr(dirtyEnd_ - dirtyBegin_),
                    data_.data() + dirtyBegin_);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    dirtyBegin_ = dirtyEnd_ = 0;
    return D3D_OK;
}

void BoxAroundPositions(const uint8_t* vertices, UINT stride, UINT lo, UINT hi, float low[3],
                        float high[3]) {
    for (int k = 0; k < 3; ++k)
        low[k] = 1e30f, high[k] = -1e30f;
    for (UINT v = lo; v < hi; ++v) {
        float p[3];
        std::memcpy(p, vertices + size_t(v) * stride, sizeof p);
        for (int k = 0; k < 3; ++k)
            low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
    }
}

const BufferStore::PositionBox& BufferStore::Box(size_t base, UINT stride, UINT lo,
                                                 UINT hi) const {
    if (!boxKnown_ || box_.base != base || box_.stride != stride || box_.lo != lo ||
        box_.hi != hi) {
        box_.base = base, box_.stride = stride, box_.lo = lo, box_.hi = hi;
        BoxAroundPositions(data_.data() + base, stride, lo, hi, box_.low, box_.high);
        boxKnown_ = true;
    }
    return box_;
}

void IndexBounds(const uint8_t* indices, UINT count, bool index32, UINT& least, UINT& most) {
    least = 0xFFFFFFFFu, most = 0;
    for (UINT i = 0; i < count; ++i) {
        UINT index;
        if (index32) {
            uint32_t v;
            std::memcpy(&v, indices + size_t(i) * 4, 4);
            index = v;
        } else {
            uint16_t v;
            std::memcpy(&v, indices + size_t(i) * 2, 2);
            index = v;
        }
        least = std::min(least, index);
        most = std::max(most, index);
    }
}

const BufferStore::IndexSpan& BufferStore::Span(size_t offset, UINT count, bool index32) const {
    if (!spanKnown_ || span_.offset != offset || span_.count != count ||
        span_.index32 != index32) {
        span_.offset = offset, span_.count = count, span_.index32 = index32;
        IndexBounds(data_.data() + offset, count, index32, span_.least, span_.most);
        spanKnown_ = true;
    }
    return span_;
}

} // namespace d3d8gl
