#include "CTexture8.h"

#include "CDevice8.h"
#include "Formats.h"

#include <GL/glext.h>

#include <algorithm>

namespace d3d8gl {
namespace {

// Allocates one level of a GL texture with zeroed content.
void AllocateLevel(GLenum target, GLint level, D3DFORMAT format, DWORD usage, UINT width,
                   UINT height) {
    FormatInfo f = DescribeFormat(format);
    if (usage & D3DUSAGE_RENDERTARGET) {
        AllocateTargetLevel(target, level, format, width, height);
        return;
    }
    std::vector<uint8_t> zeros(SurfaceSize(format, width, height), 0);
    if (f.blockBytes)
        glCompressedTexImage2D(target, level, f.glInternal, GLsizei(width), GLsizei(height), 0,
                               GLsizei(zeros.size()), zeros.data());
    else
        glTexImage2D(target, level, GLint(f.glInternal), GLsizei(width), GLsizei(height), 0,
                     f.glFormat, f.glType, zeros.data());
}

void FillLevelDesc(CSurface8* surface, D3DSURFACE_DESC* desc) {
    surface->GetDesc(desc);
}

} // namespace

UINT FullChainLength(UINT width, UINT height) {
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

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

CTexture8::CTexture8(CDevice8* device, UINT width, UINT height, UINT levels, DWORD usage,
                     D3DFORMAT format, D3DPOOL pool)
    : device_(device) {
    device_->AddRef();
    device_->MakeCurrent();
    glGenTextures(1, &glTexture_);
    glBindTexture(GL_TEXTURE_2D, glTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    for (UINT level = 0; level < levels; ++level) {
        UINT w = std::max(1u, width >> level);
        UINT h = std::max(1u, height >> level);
        AllocateLevel(GL_TEXTURE_2D, GLint(level), format, usage, w, h);
        auto* surface = new CSurface8(device, this, format, w, h, pool, usage);
        surface->UseTextureLevel(glTexture_, GL_TEXTURE_2D, GLint(level));
        levels_.push_back(surface);
        videoBytes_ += SurfaceSize(format, w, h);
    }
    device_->TrackVideoMemory(videoBytes_);
    device_->TexturesChanged();
}

CTexture8::~CTexture8() {
    for (CSurface8* level : levels_)
        delete level;
    device_->MakeCurrent();
    device_->ForgetGLTexture(glTexture_);
    glDeleteTextures(1, &glTexture_);
    device_->TrackVideoMemory(-videoBytes_);
}

HRESULT CTexture8::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 ||
        riid == IID_IDirect3DBaseTexture8 || riid == IID_IDirect3DTexture8) {
        AddRef();
        *object = static_cast<IDirect3DTexture8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CTexture8::AddRef() {
    return ++refs_;
}

ULONG CTexture8::Release() {
    ULONG left = --refs_;
    if (left == 0) {
        CDevice8* device = device_;
        delete this;
        device->Release();
    }
    return left;
}

HRESULT CTexture8::GetDevice(IDirect3DDevice8** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

DWORD CTexture8::SetPriority(DWORD priority) {
    DWORD old = priority_;
    priority_ = priority;
    return old;
}

DWORD CTexture8::SetLOD(DWORD lod) {
    DWORD old = lod_;
    lod_ = std::min<DWORD>(lod, DWORD(levels_.size() - 1));
    device_->MakeCurrent();
    glBindTexture(GL_TEXTURE_2D, glTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(lod_));
    device_->TexturesChanged();
    return old;
}

HRESULT CTexture8::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levels_.size() || !desc)
        return D3DERR_INVALIDCALL;
    FillLevelDesc(levels_[level], desc);
    return D3D_OK;
}

HRESULT CTexture8::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    if (level >= levels_.size() || !surface)
        return D3DERR_INVALIDCALL;
    levels_[level]->AddRef();
    *surface = levels_[level];
    return D3D_OK;
}

HRESULT CTexture8::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (level >= levels_.size())
        return D3DERR_INVALIDCALL;
    return levels_[level]->LockRect(lockedRect, rect, flags);
}

HRESULT CTexture8::UnlockRect(UINT level) {
    if (level >= levels_.size())
        return D3DERR_INVALIDCALL;
    return levels_[level]->UnlockRect();
}

// ---------------------------------------------------------------------------------------------

CCubeTexture8::CCubeTexture8(CDevice8* device, UINT edge, UINT levels, DWORD usage,
                             D3DFORMAT format, D3DPOOL pool)
    : device_(device), levelCount_(levels) {
    device_->AddRef();
    device_->MakeCurrent();
    glGenTextures(1, &glTexture_);
    glBindTexture(GL_TEXTURE_CUBE_MAP, glTexture_);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    for (UINT face = 0; face < 6; ++face) {
        GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
        for (UINT level = 0; level < levels; ++level) {
            UINT size = std::max(1u, edge >> level);
            AllocateLevel(target, GLint(level), format, usage, size, size);
            auto* surface = new CSurface8(device, this, format, size, size, pool, usage);
            surface->UseTextureLevel(glTexture_, target, GLint(level));
            faces_.push_back(surface);
            videoBytes_ += SurfaceSize(format, size, size);
        }
    }
    device_->TrackVideoMemory(videoBytes_);
    device_->TexturesChanged();
}

CCubeTexture8::~CCubeTexture8() {
    for (CSurface8* face : faces_)
        delete face;
    device_->MakeCurrent();
    device_->ForgetGLTexture(glTexture_);
    glDeleteTextures(1, &glTexture_);
    device_->TrackVideoMemory(-videoBytes_);
}

CSurface8* CCubeTexture8::Face(D3DCUBEMAP_FACES face, UINT level) const {
    if (DWORD(face) > 5 || level >= levelCount_)
        return nullptr;
    return faces_[size_t(face) * levelCount_ + level];
}

HRESULT CCubeTexture8::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 ||
        riid == IID_IDirect3DBaseTexture8 || riid == IID_IDirect3DCubeTexture8) {
        AddRef();
        *object = static_cast<IDirect3DCubeTexture8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CCubeTexture8::AddRef() {
    return ++refs_;
}

ULONG CCubeTexture8::Release() {
    ULONG left = --refs_;
    if (left == 0) {
        CDevice8* device = device_;
        delete this;
        device->Release();
    }
    return left;
}

HRESULT CCubeTexture8::GetDevice(IDirect3DDevice8** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

DWORD CCubeTexture8::SetPriority(DWORD priority) {
    DWORD old = priority_;
    priority_ = priority;
    return old;
}

DWORD CCubeTexture8::SetLOD(DWORD lod) {
    DWORD old = lod_;
    lod_ = std::min<DWORD>(lod, levelCount_ - 1);
    device_->MakeCurrent();
    glBindTexture(GL_TEXTURE_CUBE_MAP, glTexture_);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, GLint(lod_));
    device_->TexturesChanged();
    return old;
}

HRESULT CCubeTexture8::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levelCount_ || !desc)
        return D3DERR_INVALIDCALL;
    FillLevelDesc(faces_[level], desc);
    return D3D_OK;
}

HRESULT CCubeTexture8::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                                         IDirect3DSurface8** surface) {
    CSurface8* s = Face(face, level);
    if (!s || !surface)
        return D3DERR_INVALIDCALL;
    s->AddRef();
    *surface = s;
    return D3D_OK;
}

HRESULT CCubeTexture8::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect,
                                const RECT* rect, DWORD flags) {
    CSurface8* s = Face(face, level);
    return s ? s->LockRect(lockedRect, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT CCubeTexture8::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    CSurface8* s = Face(face, level);
    return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

} // namespace d3d8gl
