// 2D and cube textures: one GL texture each, a surface per level (and face); levels keep a CPU
// copy that LockRect hands out and UnlockRect uploads.
#pragma once

#include "CSurface8.h"
#include "D3D8.h"

#include <GL/gl.h>

#include <vector>

namespace d3d8gl {

class CDevice8;

// What the device needs of a texture bound to a stage.
struct TextureBinding {
    GLuint texture = 0;
    GLenum target = GL_TEXTURE_2D;
};

TextureBinding BindingOf(IDirect3DBaseTexture8* texture);

// Number of levels of a full chain down to 1 x 1.
UINT FullChainLength(UINT width, UINT height);

class CTexture8 final : public IDirect3DTexture8 {
public:
    CTexture8(CDevice8* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
              D3DPOOL pool);
    ~CTexture8();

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
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return DWORD(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

    GLuint GLTexture() const { return glTexture_; }
    CSurface8* Level(UINT level) const { return levels_[level]; }

private:
    CDevice8* device_;
    ULONG refs_ = 1;
    std::vector<CSurface8*> levels_;
    GLuint glTexture_ = 0;
    DWORD lod_ = 0;
    DWORD priority_ = 0;
    int64_t videoBytes_ = 0;
};

class CCubeTexture8 final : public IDirect3DCubeTexture8 {
public:
    CCubeTexture8(CDevice8* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                  D3DPOOL pool);
    ~CCubeTexture8();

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
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return levelCount_; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                              IDirect3DSurface8** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect,
                     const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }

    GLuint GLTexture() const { return glTexture_; }

private:
    CSurface8* Face(D3DCUBEMAP_FACES face, UINT level) const;

    CDevice8* device_;
    ULONG refs_ = 1;
    UINT levelCount_ = 0;
    std::vector<CSurface8*> faces_; // face-major: face * levelCount + level
    GLuint glTexture_ = 0;
    DWORD lod_ = 0;
    DWORD priority_ = 0;
    int64_t videoBytes_ = 0;
};

} // namespace d3d8gl
