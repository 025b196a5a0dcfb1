#include "CDevice8.h"

#include "CBuffer8.h"
#include "CTexture8.h"
#include "ComObject.h"
#include "Formats.h"
#include "OutOfMemory.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace d3d8gl {
namespace {

// Bounds on what one creation may ask for, far above what the game needs.
constexpr UINT kMaxBufferBytes = 256u * 1024u * 1024u;
constexpr UINT kMaxImageSize = 16384;

// A texture that is a render target must have a target format and live in the default pool.
bool TargetUsageFits(DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    return !(usage & D3DUSAGE_RENDERTARGET) ||
           (IsRenderTargetFormat(format) && pool == D3DPOOL_DEFAULT);
}

// A level count of 0 asks for the full chain; more levels than that are refused.
bool ResolveLevels(UINT width, UINT height, UINT& levels) {
    UINT full = FullChainLength(width, height);
    if (levels == 0)
        levels = full;
    return levels <= full;
}

} // namespace

void CDevice8::ClearGLErrors(const InContext&) {
    while (glGetError() != GL_NO_ERROR) {
    }
}

bool CDevice8::OutOfVideoMemory(const InContext&) {
    bool outOfMemory = false;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        outOfMemory = outOfMemory || error == GL_OUT_OF_MEMORY;
    return outOfMemory;
}

template <class Interface, class Make>
HRESULT CDevice8::HandOutCreated(const char* call, Interface** out, Make make) {
    const ContextUse context = UseContext(call);
    if (!context)
        return D3DERR_NOTAVAILABLE;
    ClearGLErrors(context.In());
    decltype(make(context.In())) created = nullptr;
    if (HRESULT hr = CatchOutOfMemory([&] { return created = make(context.In()), D3D_OK; });
        FAILED(hr))
        return hr;
    if (OutOfVideoMemory(context.In())) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = created;
    return D3D_OK;
}

HRESULT CDevice8::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture8** texture) {
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || width > caps_.MaxTextureWidth ||
        height > caps_.MaxTextureHeight || !IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    if (!TargetUsageFits(usage, format, pool) || !ResolveLevels(width, height, levels))
        return D3DERR_INVALIDCALL;
    return HandOutCreated("CreateTexture", texture, [&](const InContext& in) {
        return new CTexture8(in, this, width, height, levels, usage, format, pool);
    });
}

HRESULT CDevice8::CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                      IDirect3DVolumeTexture8** volumeTexture) {
    if (volumeTexture)
        *volumeTexture = nullptr;
    return D3DERR_NOTAVAILABLE;
}

HRESULT CDevice8::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DCubeTexture8** cubeTexture) {
    if (!cubeTexture)
        return D3DERR_INVALIDCALL;
    *cubeTexture = nullptr;
    if (edgeLength == 0 || edgeLength > caps_.MaxTextureWidth || !IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    if (!TargetUsageFits(usage, format, pool) || !ResolveLevels(edgeLength, edgeLength, levels))
        return D3DERR_INVALIDCALL;
    return HandOutCreated("CreateCubeTexture", cubeTexture, [&](const InContext& in) {
        return new CCubeTexture8(in, this, edgeLength, levels, usage, format, pool);
    });
}

HRESULT CDevice8::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer8** vertexBuffer) {
    if (!vertexBuffer)
        return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    if (length == 0)
        return D3DERR_INVALIDCALL;
    if (length > kMaxBufferBytes)
        return D3DERR_OUTOFVIDEOMEMORY;
    return CatchOutOfMemory([&] {
        *vertexBuffer = new CVertexBuffer8(this, length, usage, fvf, pool);
        return D3D_OK;
    });
}

HRESULT CDevice8::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer8** indexBuffer) {
    if (!indexBuffer)
        return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (length > kMaxBufferBytes)
        return D3DERR_OUTOFVIDEOMEMORY;
    return CatchOutOfMemory([&] {
        *indexBuffer = new CIndexBuffer8(this, length, usage, format, pool);
        return D3D_OK;
    });
}

HRESULT CDevice8::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                     D3DMULTISAMPLE_TYPE multiSample, BOOL,
                                     IDirect3DSurface8** surface) {
    return CreateOwnSurface(width, height, format, multiSample, D3DUSAGE_RENDERTARGET,
                            IsRenderTargetFormat(format), surface);
}

HRESULT CDevice8::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample,
                                            IDirect3DSurface8** surface) {
    return CreateOwnSurface(width, height, format, multiSample, D3DUSAGE_DEPTHSTENCIL,
                            IsDepthFormat(format), surface);
}

HRESULT CDevice8::CreateOwnSurface(UINT width, UINT height, D3DFORMAT format,
                                   D3DMULTISAMPLE_TYPE multiSample, DWORD usage, bool formatFits,
                                   IDirect3DSurface8** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > kMaxTargetSize || height > kMaxTargetSize ||
        !formatFits)
        return D3DERR_INVALIDCALL;
    if (multiSample != D3DMULTISAMPLE_NONE)
        return D3DERR_NOTAVAILABLE;
    return HandOutCreated(
        usage == D3DUSAGE_RENDERTARGET ? "CreateRenderTarget" : "CreateDepthStencilSurface",
        surface, [&](const InContext& in) {
            Owned<CSurface8> created(
                new CSurface8(this, nullptr, format, width, height, D3DPOOL_DEFAULT, usage));
            created->CreateOwnStorage(in);
            return created.release();
        });
}

HRESULT CDevice8::CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                     IDirect3DSurface8** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > kMaxImageSize || height > kMaxImageSize ||
        !IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    return CatchOutOfMemory([&] {
        *surface = new CSurface8(this, nullptr, format, width, height, D3DPOOL_SYSTEMMEM, 0);
        return D3D_OK;
    });
}

HRESULT CDevice8::CopyRects(IDirect3DSurface8* sourceSurface, const RECT* sourceRects,
                            UINT rectCount, IDirect3DSurface8* destinationSurface,
                            const POINT* destPoints) {
    auto* src = static_cast<CSurface8*>(sourceSurface);
    auto* dst = static_cast<CSurface8*>(destinationSurface);
    if (!src || !dst || src == dst || src->Format() != dst->Format() || src->IsDepthStencil() ||
        dst->IsDepthStencil())
        return D3DERR_INVALIDCALL;
    D3DFORMAT format = src->Format();
    bool compressed = IsCompressed(format);
    UINT unit = compressed ? 4 : 1;
    UINT pixelBytes =
        compressed ? DescribeFormat(format).blockBytes : DescribeFormat(format).bytesPerPixel;
    RECT whole{0, 0, LONG(src->Width()), LONG(src->Height())};
    UINT count = sourceRects ? rectCount : 1;
    // Check every rectangle before anything is copied.
    for (UINT i = 0; i < count; ++i) {
        RECT r = sourceRects ? sourceRects[i] : whole;
        POINT at = destPoints ? destPoints[i] : POINT{r.left, r.top};
        LONG w = r.right - r.left, h = r.bottom - r.top;
        if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > LONG(src->Width()) ||
            r.bottom > LONG(src->Height()) || at.x < 0 || at.y < 0 ||
            at.x + w > LONG(dst->Width()) || at.y + h > LONG(dst->Height()))
            return D3DERR_INVALIDCALL;
        if (compressed && ((r.left | r.top | at.x | at.y) & 3))
            return D3DERR_INVALIDCALL;
    }
    // Copies between surfaces in memory alone need no context; others are refused whole.
    std::optional<ContextUse> context;
    if (src->GLTexture() || dst->GLTexture()) {
        context.emplace(*gl_, "CopyRects", inScene_);
        if (!*context)
            return D3DERR_NOTAVAILABLE;
    }
    return CatchOutOfMemory([&] {
        src->ReadBack();
        dst->ReadBack();
        UINT srcPitch = src->Pitch(), dstPitch = dst->Pitch();
        for (UINT i = 0; i < count; ++i) {
            RECT r = sourceRects ? sourceRects[i] : whole;
            POINT at = destPoints ? destPoints[i] : POINT{r.left, r.top};
            UINT columns = (UINT(r.right - r.left) + unit - 1) / unit;
            UINT rows = (UINT(r.bottom - r.top) + unit - 1) / unit;
            for (UINT row = 0; row < rows; ++row) {
                const uint8_t* from = src->Bits().data() + size_t(r.top / unit + row) * srcPitch +
                                      size_t(r.left / unit) * pixelBytes;
                uint8_t* to = dst->Bits().data() + size_t(at.y / unit + row) * dstPitch +
                              size_t(at.x / unit) * pixelBytes;
                std::memcpy(to, from, size_t(columns) * pixelBytes);
            }
        }
        dst->Upload(0, RowCount(format, dst->Height()));
        return D3D_OK;
    });
}

HRESULT CDevice8::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) {
    if (!source || !destination || source->GetType() != D3DRTYPE_TEXTURE ||
        destination->GetType() != D3DRTYPE_TEXTURE)
        return D3DERR_INVALIDCALL;
    auto* src = static_cast<CTexture8*>(source);
    auto* dst = static_cast<CTexture8*>(destination);
    DWORD levels = std::min(src->GetLevelCount(), dst->GetLevelCount());
    for (DWORD level = 0; level < levels; ++level) {
        HRESULT hr = CopyRects(src->Level(level), nullptr, 0, dst->Level(level), nullptr);
        if (FAILED(hr))
            return hr;
    }
    return D3D_OK;
}

} // namespace d3d8gl
