/*
 * Builds the GL texture behind a 2D or cube texture and wraps its levels in surface objects.
 * TextureLevels allocates the images face by face and level by level, keeps the surfaces in that
 * same order, and forwards locks and descriptions to the one that a face and level select. GL work
 * after construction first asks the device for its context, and a changed texture is reported
 * through TexturesChanged.
 */
#include "CTexture8.h"

#include "CDevice8.h"
#include "Formats.h"

#include <GL/glext.h>

#include <algorithm>
#include <new>

namespace d3d8gl {
namespace {

// Allocates one level of a GL texture without sending any content: the level's pixels go up
// once, when the level is first unlocked, instead of as zeros first.
void AllocateLevel(const InContext& in, GLenum target, GLint level, D3DFORMAT format, DWORD usage,
                   UINT width, UINT height) {
    FormatInfo f = DescribeFormat(format);
    if (usage & D3DUSAGE_RENDERTARGET) {
        AllocateTargetLevel(in, target, level, format, width, height);
        return;
    }
    // A block-compressed format has a nonzero blockBytes, and its GL call needs the byte size of
    // the level.
    if (f.blockBytes)
        glCompressedTexImage2D(target, level, f.glInternal, GLsizei(width), GLsizei(height), 0,
                               GLsizei(SurfaceSize(format, width, height)), nullptr);
    else
        glTexImage2D(target, level, GLint(f.glInternal), GLsizei(width), GLsizei(height), 0,
                     f.glFormat, f.glType, nullptr);
}

} // namespace

// Halves both sides until each is 1: 8 x 2 goes to 4 x 1, 2 x 1 and 1 x 1, so the result is 4.
UINT FullChainLength(UINT width, UINT height) {
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

// Null, or a type that is neither 2D nor cube, gives texture 0 on GL_TEXTURE_2D. The casts rely on
// GetType naming the concrete class.
TextureBinding BindingOf(IDirect3DBaseTexture8* texture) {
    TextureBinding binding;
    if (!texture)
        return binding;
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE) {
        binding.texture = static_cast<CCubeTexture8*>(texture)->GLTexture();
        binding.target = GL_TEXTURE_CUBE_MAP;
    } else if (texture->GetType() == D3DRTYPE_TEXTURE) {
        binding.texture = static_cast<CTexture8*>(texture)->GLTexture();
    }
    return binding;
}

// ---------------------------------------------------------------------------------------------

TextureLevels::TextureLevels(const InContext& in, CDevice8* device, IUnknown* owner,
                             GLenum bindTarget, UINT faceCount, UINT width, UINT height,
                             UINT levelCount, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : device_(device), bindTarget_(bindTarget), faceCount_(faceCount), levelCount_(levelCount) {
    // With the room reserved, push_back cannot throw and lose a surface just created.
    surfaces_.reserve(size_t(faceCount) * levelCount);
    glGenTextures(1, &glTexture_);
    glBindTexture(bindTarget_, glTexture_);
    // Without this limit GL expects levels down to 1 x 1 and treats a shorter chain as incomplete
    // when mipmapping.
    glTexParameteri(bindTarget_, GL_TEXTURE_MAX_LEVEL, GLint(levelCount - 1));
    try {
        for (UINT face = 0; face < faceCount; ++face) {
            GLenum target = bindTarget_ == GL_TEXTURE_CUBE_MAP
                                ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face
                                : bindTarget_;
            for (UINT level = 0; level < levelCount; ++level) {
                // The longer side can still shrink after the shorter reaches 1: level 3 of 16 x 4
                // is 2 x 1, not 2 x 0.
                UINT w = std::max(1u, width >> level);
                UINT h = std::max(1u, height >> level);
                AllocateLevel(in, target, GLint(level), format, usage, w, h);
                auto* surface = new CSurface8(device, owner, format, w, h, pool, usage);
                surface->UseTextureLevel(glTexture_, target, GLint(level));
                surfaces_.push_back(surface);
                videoBytes_ += SurfaceSize(format, w, h);
            }
        }
    } catch (const std::bad_alloc&) { // the levels made so far go with the GL texture
        // The destructor does not run when the constructor throws, so the cleanup happens here.
        // The memory has not been counted yet, so nothing is subtracted.
        for (CSurface8* surface : surfaces_)
            delete surface;
        device_->ForgetGLTexture(glTexture_);
        glDeleteTextures(1, &glTexture_);
        throw;
    }
    device_->TrackVideoMemory(videoBytes_);
    device_->TexturesChanged();
}

TextureLevels::~TextureLevels() {
    for (CSurface8* surface : surfaces_)
        delete surface;
    // Refused, the GL texture stays until the device's context ends.
    if (const ContextUse context = device_->UseContext("Release")) {
        device_->ForgetGLTexture(glTexture_);
        glDeleteTextures(1, &glTexture_);
    }
    device_->TrackVideoMemory(-videoBytes_);
}

CSurface8* TextureLevels::Surface(UINT face, UINT level) const {
    if (face >= faceCount_ || level >= levelCount_)
        return nullptr;
    // With 4 levels per face, face 2 level 1 is entry 9.
    return surfaces_[size_t(face) * levelCount_ + level];
}

// Returns the previous value, also when the device refuses its context and nothing changes.
DWORD TextureLevels::SetLOD(DWORD lod) {
    DWORD old = lod_;
    const ContextUse context = device_->UseContext("SetLOD");
    if (!context)
        return old;
    // Clamped to the last level: with 4 levels, a request for 9 becomes 3.
    lod_ = std::min<DWORD>(lod, levelCount_ - 1);
    glBindTexture(bindTarget_, glTexture_);
    glTexParameteri(bindTarget_, GL_TEXTURE_BASE_LEVEL, GLint(lod_));
    device_->TexturesChanged();
    return old;
}

HRESULT TextureLevels::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const {
    // Face 0 can answer for a cube, since the faces share sizes and format.
    CSurface8* s = Surface(0, level);
    if (!s || !desc)
        return D3DERR_INVALIDCALL;
    return s->GetDesc(desc);
}

HRESULT TextureLevels::GetSurface(UINT face, UINT level, IDirect3DSurface8** surface) const {
    CSurface8* s = Surface(face, level);
    if (!s || !surface)
        return D3DERR_INVALIDCALL;
    s->AddRef();
    *surface = s;
    return D3D_OK;
}

HRESULT TextureLevels::LockRect(UINT face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                                DWORD flags) const {
    CSurface8* s = Surface(face, level);
    return s ? s->LockRect(lockedRect, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT TextureLevels::UnlockRect(UINT face, UINT level) const {
    CSurface8* s = Surface(face, level);
    return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

} // namespace d3d8gl
