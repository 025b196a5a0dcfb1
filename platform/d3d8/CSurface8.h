// A surface: an image in memory, a level of a texture, a render target, a back buffer or a depth
// buffer. A surface inside a container (texture, swap chain, the device's own depth buffer)
// lends its reference count from the container; a stand-alone one counts for itself and holds a
// reference on the device while it lives.
#pragma once

#include "CResource8.h"
#include "D3D8.h"

#include <GL/gl.h>

#include <vector>

namespace d3d8gl {

class CDevice8;
class InContext;

// Colour targets are stored as GL_RGBA8 whatever their format, which reads back fastest; a
// target without alpha keeps 1 in it (its alpha writes are masked off). This allocates one such
// level, opaque black or, with alpha, transparent black.
void AllocateTargetLevel(const InContext& in, GLenum target, GLint level, D3DFORMAT format,
                         UINT width, UINT height);

class CSurface8 final : public CDeviceChild8<CSurface8, IDirect3DSurface8, IID_IDirect3DSurface8> {
public:
    CSurface8(CDevice8* device, IUnknown* container, D3DFORMAT format, UINT width, UINT height,
              D3DPOOL pool, DWORD usage);
    ~CSurface8();

    HRESULT GetContainer(REFIID riid, void** container) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    // Storage, as the device and the containers use it.
    D3DFORMAT Format() const { return format_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    DWORD Usage() const { return usage_; }
    bool IsColorTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    bool IsDepthStencil() const { return (usage_ & D3DUSAGE_DEPTHSTENCIL) != 0; }
    bool IsStandalone() const { return container_ == nullptr; }
    // The device's own back buffers and depth buffer: bindings do not count them.
    bool IsDeviceOwned() const { return deviceOwned_; }
    void SetDeviceOwned() { deviceOwned_ = true; }

    // Gives the surface its own GL colour texture or depth renderbuffer of its size.
    void CreateOwnStorage(const InContext& in);
    // A level of a container's GL texture.
    void UseTextureLevel(GLuint texture, GLenum target, GLint level);
    // New format and size for the device's own buffers at a reset; the content is lost. Without
    // the memory for it the surface stays as it was, or (when GL storage cannot be made anew)
    // has none until it is resized again.
    void Resize(const InContext& in, D3DFORMAT format, UINT width, UINT height);

    GLuint GLTexture() const { return glTexture_; }
    GLenum GLTarget() const { return glTarget_; }
    GLint GLLevel() const { return glLevel_; }
    GLuint GLRenderbuffer() const { return glRenderbuffer_; }

    // Whole-surface copies in A8R8G8B8 (colour formats only); false also when the device
    // refuses the call.
    bool ReadArgb(std::vector<uint32_t>& pixels);
    bool WriteArgb(const uint32_t* pixels);
    // The CPU copy in the surface's own format, current after ReadBack. Both false when the
    // device refuses the call.
    std::vector<uint8_t>& Bits() { return bits_; }
    bool ReadBack();
    bool Upload(UINT firstRow, UINT rowCount);
    UINT Pitch() const;

private:
    HRESULT LockArea(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags);
    void ReleaseStorage();

    IUnknown* container_;
    D3DFORMAT format_;
    UINT width_;
    UINT height_;
    D3DPOOL pool_;
    DWORD usage_;
    bool deviceOwned_ = false;
    bool locked_ = false;
    bool lockedReadOnly_ = false;
    UINT lockTop_ = 0;
    UINT lockRows_ = 0;

    std::vector<uint8_t> bits_;
    GLuint glTexture_ = 0;
    GLenum glTarget_ = GL_TEXTURE_2D;
    GLint glLevel_ = 0;
    bool ownsTexture_ = false;
    GLuint glRenderbuffer_ = 0;
    int64_t trackedBytes_ = 0;

    friend class CDevice8;
    friend class CSwapChain8;
};

} // namespace d3d8gl
