// 2D and cube textures: one GL texture each, a surface per level (and face); levels keep a CPU
// copy that LockRect hands out and UnlockRect uploads.
#pragma once

#include "CResource8.h"
#include "CSurface8.h"
#include "D3D8.h"

#include <GL/gl.h>

#include <vector>

namespace d3d8gl {

class CDevice8;
class InContext;

// What the device needs of a texture bound to a stage.
struct TextureBinding {
    GLuint texture = 0;
    GLenum target = GL_TEXTURE_2D;
};

TextureBinding BindingOf(IDirect3DBaseTexture8* texture);

// Number of levels of a full chain down to 1 x 1.
UINT FullChainLength(UINT width, UINT height);

// The GL texture and one surface per level and face (face-major) that 2D and cube textures share.
// The surfaces lend their reference count from the owning texture.
class TextureLevels {
public:
    TextureLevels(const InContext& in, CDevice8* device, IUnknown* owner, GLenum bindTarget,
                  UINT faceCount, UINT width, UINT height, UINT levelCount, DWORD usage,
                  D3DFORMAT format, D3DPOOL pool);
    ~TextureLevels();
    TextureLevels(const TextureLevels&) = delete;
    TextureLevels& operator=(const TextureLevels&) = delete;

    UINT Count() const { return levelCount_; }
    DWORD LOD() const { return lod_; }
    DWORD SetLOD(DWORD lod);
    GLuint GLTexture() const { return glTexture_; }
    // Null when the face or the level is out of range.
    CSurface8* Surface(UINT face, UINT level) const;

    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
    HRESULT GetSurface(UINT face, UINT level, IDirect3DSurface8** surface) const;
    HRESULT LockRect(UINT face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                     DWORD flags) const;
    HRESULT UnlockRect(UINT face, UINT level) const;

private:
    CDevice8* device_;
    GLenum bindTarget_;
    UINT faceCount_;
    UINT levelCount_;
    std::vector<CSurface8*> surfaces_;
    GLuint glTexture_ = 0;
    DWORD lod_ = 0;
    int64_t videoBytes_ = 0;
};

// What 2D and cube textures share beyond their levels' surfaces.
template <class Derived, class Interface, D3DRESOURCETYPE Type, const IID& Iid>
class CBaseTexture8 : public CResource8<Derived, Interface, Type, IID_IDirect3DBaseTexture8, Iid> {
public:
    DWORD SetLOD(DWORD lod) override { return levels_.SetLOD(lod); }
    DWORD GetLOD() override { return levels_.LOD(); }
    DWORD GetLevelCount() override { return levels_.Count(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        return levels_.GetLevelDesc(level, desc);
    }

    GLuint GLTexture() const { return levels_.GLTexture(); }

protected:
    CBaseTexture8(const InContext& in, CDevice8* device, GLenum bindTarget, UINT faceCount,
                  UINT width, UINT height, UINT levelCount, DWORD usage, D3DFORMAT format,
                  D3DPOOL pool)
        : CResource8<Derived, Interface, Type, IID_IDirect3DBaseTexture8, Iid>(device),
          levels_(in, device, this, bindTarget, faceCount, width, height, levelCount, usage, format,
                  pool) {}
    ~CBaseTexture8() = default;

    TextureLevels levels_;
};

class CTexture8 final
    : public CBaseTexture8<CTexture8, IDirect3DTexture8, D3DRTYPE_TEXTURE, IID_IDirect3DTexture8> {
public:
    CTexture8(const InContext& in, CDevice8* device, UINT width, UINT height, UINT levels,
              DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : CBaseTexture8(in, device, GL_TEXTURE_2D, 1, width, height, levels, usage, format, pool) {}

    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override {
        return levels_.GetSurface(0, level, surface);
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                     DWORD flags) override {
        return levels_.LockRect(0, level, lockedRect, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override { return levels_.UnlockRect(0, level); }
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

    CSurface8* Level(UINT level) const { return levels_.Surface(0, level); }
};

class CCubeTexture8 final : public CBaseTexture8<CCubeTexture8, IDirect3DCubeTexture8,
                                                 D3DRTYPE_CUBETEXTURE, IID_IDirect3DCubeTexture8> {
public:
    CCubeTexture8(const InContext& in, CDevice8* device, UINT edge, UINT levels, DWORD usage,
                  D3DFORMAT format, D3DPOOL pool)
        : CBaseTexture8(in, device, GL_TEXTURE_CUBE_MAP, 6, edge, edge, levels, usage, format,
                        pool) {}

    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                              IDirect3DSurface8** surface) override {
        return levels_.GetSurface(UINT(face), level, surface);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect,
                     const RECT* rect, DWORD flags) override {
        return levels_.LockRect(UINT(face), level, lockedRect, rect, flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override {
        return levels_.UnlockRect(UINT(face), level);
    }
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }
};

} // namespace d3d8gl
