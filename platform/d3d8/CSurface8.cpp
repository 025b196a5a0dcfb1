#include "CSurface8.h"

#include "CDevice8.h"
#include "Formats.h"
#include "OutOfMemory.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace d3d8gl {

void AllocateTargetLevel(const InContext&, GLenum target, GLint level, D3DFORMAT format, UINT width,
                         UINT height) {
    uint32_t fill = DescribeFormat(format).alpha ? 0u : 0xFF000000u;
    std::vector<uint32_t> pixels(size_t(width) * height, fill);
    glTexImage2D(target, level, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, pixels.data());
}

CSurface8::CSurface8(CDevice8* device, IUnknown* container, D3DFORMAT format, UINT width,
                     UINT height, D3DPOOL pool, DWORD usage)
    : CDeviceChild8(device, container), container_(container), format_(format), width_(width),
      height_(height), pool_(pool), usage_(usage) {
    if (!IsDepthStencil())
        bits_.assign(SurfaceSize(format, width, height), 0);
}

CSurface8::~CSurface8() {
    ReleaseStorage();
}

void CSurface8::ReleaseStorage() {
    if ((ownsTexture_ && glTexture_) || glRenderbuffer_) {
        // Refused, the GL objects stay until the device's context ends.
        if (const ContextUse context = device_->UseContext("Release")) {
            if (ownsTexture_ && glTexture_) {
                device_->ForgetGLTexture(glTexture_);
                glDeleteTextures(1, &glTexture_);
            }
            if (glRenderbuffer_)
                glDeleteRenderbuffers(1, &glRenderbuffer_);
        }
    }
    glTexture_ = 0;
    glRenderbuffer_ = 0;
    ownsTexture_ = false;
    device_->TrackVideoMemory(-trackedBytes_);
    trackedBytes_ = 0;
}

HRESULT CSurface8::GetContainer(REFIID riid, void** container) {
    if (!container)
        return D3DERR_INVALIDCALL;
    if (container_ && SUCCEEDED(container_->QueryInterface(riid, container)))
        return D3D_OK;
    return device_->QueryInterface(riid, container);
}

HRESULT CSurface8::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = SurfaceSize(format_, width_, height_);
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = width_;
    desc->Height = height_;
    return D3D_OK;
}

UINT CSurface8::Pitch() const {
    return RowPitch(format_, width_);
}

HRESULT CSurface8::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    return CatchOutOfMemory([&] { return LockArea(lockedRect, rect, flags); });
}

HRESULT CSurface8::LockArea(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (!lockedRect || locked_ || IsDepthStencil())
        return D3DERR_INVALIDCALL;
    RECT whole{0, 0, LONG(width_), LONG(height_)};
    RECT r = rect ? *rect : whole;
    if (r.left < 0 || r.top < 0 || r.right > LONG(width_) || r.bottom > LONG(height_) ||
        r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    bool compressed = IsCompressed(format_);
    if (compressed && ((r.left | r.top) & 3))
        return D3DERR_INVALIDCALL;
    if (IsColorTarget() && !ReadBack())
        return D3DERR_NOTAVAILABLE;
    UINT pitch = Pitch();
    UINT row = compressed ? UINT(r.top) / 4 : UINT(r.top);
    UINT column = compressed ? UINT(r.left) / 4 * DescribeFormat(format_).blockBytes
                             : UINT(r.left) * DescribeFormat(format_).bytesPerPixel;
    lockedRect->Pitch = INT(pitch);
    lockedRect->pBits = bits_.data() + size_t(row) * pitch + column;
    locked_ = true;
    lockedReadOnly_ = (flags & D3DLOCK_READONLY) != 0;
    lockTop_ = row;
    UINT bottomRow = compressed ? (UINT(r.bottom) + 3) / 4 : UINT(r.bottom);
    lockRows_ = bottomRow - row;
    return D3D_OK;
}

HRESULT CSurface8::UnlockRect() {
    if (!locked_)
        return D3DERR_INVALIDCALL;
    bool uploaded = true;
    if (HRESULT hr = CatchOutOfMemory([&] {
            uploaded = lockedReadOnly_ || Upload(lockTop_, lockRows_);
            return D3D_OK;
        });
        FAILED(hr))
        return hr; // still locked, to be unlocked again
    if (!uploaded)
        return D3DERR_NOTAVAILABLE;
    locked_ = false;
    return D3D_OK;
}

// Running out of memory leaves no storage.
void CSurface8::CreateOwnStorage(const InContext& in) {
    trackedBytes_ = int64_t(width_) * height_ * 4;
    device_->TrackVideoMemory(trackedBytes_);
    if (IsDepthStencil()) {
        glGenRenderbuffers(1, &glRenderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, glRenderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, DescribeFormat(format_).glInternal, GLsizei(width_),
                              GLsizei(height_));
        return;
    }
    glGenTextures(1, &glTexture_);
    ownsTexture_ = true;
    glTarget_ = GL_TEXTURE_2D;
    glLevel_ = 0;
    glBindTexture(GL_TEXTURE_2D, glTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    try {
        AllocateTargetLevel(in, GL_TEXTURE_2D, 0, format_, width_, height_);
    } catch (const std::bad_alloc&) {
        ReleaseStorage();
        throw;
    }
    device_->TexturesChanged();
}

void CSurface8::UseTextureLevel(GLuint texture, GLenum target, GLint level) {
    glTexture_ = texture;
    glTarget_ = target;
    glLevel_ = level;
    ownsTexture_ = false;
}

void CSurface8::Resize(const InContext& in, D3DFORMAT format, UINT width, UINT height) {
    std::vector<uint8_t> bits(IsDepthStencil() ? 0 : SurfaceSize(format, width, height), 0);
    format_ = format;
    width_ = width;
    height_ = height;
    bits_.swap(bits);
    bool hadStorage = glTexture_ || glRenderbuffer_;
    ReleaseStorage();
    if (hadStorage)
        CreateOwnStorage(in);
}

bool CSurface8::ReadBack() {
    if (!IsColorTarget() || !glTexture_)
        return true;
    std::vector<uint32_t> argb(size_t(width_) * height_);
    if (!device_->ReadColorTarget(this, argb.data()))
        return false;
    FromArgb(format_, argb.data(), bits_.data(), UINT(argb.size()));
    return true;
}

bool CSurface8::Upload(UINT firstRow, UINT rowCount) {
    if (!glTexture_ || rowCount == 0)
        return true;
    if (IsColorTarget()) {
        std::vector<uint32_t> argb(size_t(width_) * height_);
        ToArgb(format_, bits_.data(), argb.data(), UINT(argb.size()));
        return device_->WriteColorTarget(this, argb.data());
    }
    const ContextUse context = device_->UseContext("UnlockRect");
    if (!context)
        return false;
    FormatInfo f = DescribeFormat(format_);
    GLenum bindTarget = glTarget_ == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
    glBindTexture(bindTarget, glTexture_);
    UINT pitch = Pitch();
    const uint8_t* start = bits_.data() + size_t(firstRow) * pitch;
    if (f.blockBytes) {
        // Compressed levels go up whole rows of blocks.
        UINT top = firstRow * 4;
        UINT rows = std::min(rowCount * 4, height_ - top);
        glCompressedTexSubImage2D(glTarget_, glLevel_, 0, GLint(top), GLsizei(width_),
                                  GLsizei(rows), f.glInternal, GLsizei(pitch * rowCount), start);
    } else {
        glTexSubImage2D(glTarget_, glLevel_, 0, GLint(firstRow), GLsizei(width_), GLsizei(rowCount),
                        f.glFormat, f.glType, start);
    }
    device_->TexturesChanged();
    return true;
}

bool CSurface8::ReadArgb(std::vector<uint32_t>& pixels) {
    if (!CanConvert(format_))
        return false;
    pixels.resize(size_t(width_) * height_);
    if (IsColorTarget() && glTexture_)
        return device_->ReadColorTarget(this, pixels.data());
    ToArgb(format_, bits_.data(), pixels.data(), UINT(pixels.size()));
    return true;
}

bool CSurface8::WriteArgb(const uint32_t* pixels) {
    if (!CanConvert(format_))
        return false;
    FromArgb(format_, pixels, bits_.data(), width_ * height_);
    if (IsColorTarget() && glTexture_)
        return device_->WriteColorTarget(this, pixels);
    return Upload(0, height_);
}

} // namespace d3d8gl
