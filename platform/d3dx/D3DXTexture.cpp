/*
 * Loads, creates, filters and saves Direct3D 8 textures and surfaces, with an in-memory Image as
 * the meeting point between file bytes and surface pixels. Loading decodes the bytes, fits size
 * and format to the device, creates the texture, writes level 0 and then derives the smaller
 * levels from it. Saving goes the other way: levels are read into Images, which are then encoded
 * and written to disk. Locking of plain surfaces goes through readSurface and writeSurface, which
 * check the rectangle and treat block-compressed formats as a whole. No mutable state is kept
 * between calls; the helper structs give back locks and references on early returns.
 */
#include "D3DXTexture.h"

#include "CubeFilter.h"
#include "Image.h"
#include "ImageFilter.h"
#include "OutOfMemory.h"
#include "PixelFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace d3dx;
using d3d8gl::CatchOutOfMemory;

namespace {

// Unlocks a locked surface when it goes out of scope: also when memory runs out while it is.
struct Unlocking {
    // Must already be locked when this struct is built, because the destructor unlocks without
    // asking.
    IDirect3DSurface8* surface;
    ~Unlocking() { surface->UnlockRect(); }
};

// Releases an interface when it goes out of scope.
template <typename T> struct Held {
    // Owns one reference, received through operator&. That operator hands out the address without
    // releasing an earlier pointer, so use a fresh Held for each call that fills one.
    T* p = nullptr;
    ~Held() {
        if (p)
            p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Rounds up to a power of two: 300 gives 512, 256 stays 256 and 0 gives 1. The second loop
// condition stops at 0x80000000, since one more shift would turn p into 0 and the loop would never
// end.
UINT nextPowerOfTwo(UINT v) {
    UINT p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Counts the levels down to 1x1. The shorter side waits at 1 while the longer goes on halving, so
// 256x64 gives 9 levels, the same as 256x256.
UINT fullChain(UINT width, UINT height) {
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

// A format must pass two tests: this library can convert pixels to and from it, and the device can
// use it for textures with the given usage under the current display mode. A failed query counts
// as a refusal.
bool deviceAccepts(IDirect3DDevice8* device, DWORD usage, D3DFORMAT format) {
    if (!canConvert(format))
        return false;
    D3DDEVICE_CREATION_PARAMETERS creation{};
    D3DDISPLAYMODE mode{};
    // GetDirect3D hands out a counted reference, which Held gives back on each return path.
    Held<IDirect3D8> d3d;
    if (FAILED(device->GetCreationParameters(&creation)) || FAILED(device->GetDisplayMode(&mode)) ||
        FAILED(device->GetDirect3D(&d3d)) || !d3d)
        return false;
    return SUCCEEDED(d3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType,
                                            mode.Format, usage, D3DRTYPE_TEXTURE, format));
}

// The nearest format the device takes: same alpha need first, then more bits.
D3DFORMAT supportedFormat(IDirect3DDevice8* device, DWORD usage, D3DFORMAT wanted) {
    if (wanted == D3DFMT_UNKNOWN)
        wanted = D3DFMT_A8R8G8B8;
    if (deviceAccepts(device, usage, wanted))
        return wanted;
    // Tried from first to last, so the order is the preference. Both lists end with formats of the
    // other alpha kind, as a last resort before giving up.
    static const D3DFORMAT withAlpha[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5,
                                          D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    static const D3DFORMAT opaque[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                       D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4};
    // The palette formats P8 and A8P8 choose the alpha list whatever hasAlpha says of them.
    bool alpha = hasAlpha(wanted) || wanted == D3DFMT_P8 || wanted == D3DFMT_A8P8;
    for (D3DFORMAT f : alpha ? std::span(withAlpha) : std::span(opaque))
        if (deviceAccepts(device, usage, f))
            return f;
    // D3DFMT_UNKNOWN means that no candidate was accepted; D3DXCheckTextureRequirements turns it
    // into D3DERR_NOTAVAILABLE.
    return D3DFMT_UNKNOWN;
}

// Decodes a surface, or a rectangle of it, into an Image. A null area means the whole surface.
// Right and bottom are exclusive, and an empty, reversed or overhanging rectangle is refused
// rather than clipped.
HRESULT readSurface(IDirect3DSurface8* surface, const RECT* area, Image& out) {
    D3DSURFACE_DESC desc{};
    if (FAILED(surface->GetDesc(&desc)))
        return D3DERR_INVALIDCALL;
    RECT whole{0, 0, LONG(desc.Width), LONG(desc.Height)};
    RECT r = area ? *area : whole;
    if (r.left < 0 || r.top < 0 || r.right > LONG(desc.Width) || r.bottom > LONG(desc.Height) ||
        r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked{};
    // A rectangle may start in the middle of a compressed block, so such surfaces are locked and
    // decoded whole and cropped afterwards. Other formats lock just the rectangle, and pBits then
    // points at its first pixel.
    bool wholeOnly = isBlockCompressed(desc.Format);
    if (FAILED(surface->LockRect(&locked, wholeOnly ? nullptr : &r, D3DLOCK_READONLY)))
        return D3DERR_INVALIDCALL;
    // Declared outside the inner scope so that the result survives it. The surface is unlocked at
    // the closing brace, before the cropping below allocates another Image.
    bool ok = false;
    {
        const Unlocking unlocking{surface};
        ok = wholeOnly ? readPixels(static_cast<uint8_t*>(locked.pBits), locked.Pitch, desc.Format,
                                    desc.Width, desc.Height, out)
                       : readPixels(static_cast<uint8_t*>(locked.pBits), locked.Pitch, desc.Format,
                                    UINT(r.right - r.left), UINT(r.bottom - r.top), out);
    }
    // Cuts the wanted rectangle out of the fully decoded surface. With left 5, top 2, right 9 and
    // bottom 4 the part is 4x2, and its pixel (0, 0) comes from (5, 2).
    if (ok && wholeOnly && area) {
        Image part(UINT(r.right - r.left), UINT(r.bottom - r.top));
        for (UINT y = 0; y < part.height; ++y)
            for (UINT x = 0; x < part.width; ++x)
                part.at(x, y) = out.at(x + UINT(r.left), y + UINT(r.top));
        out = std::move(part);
    }
    return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

// Scales the picture into the surface's rectangle with the filter.
HRESULT writeSurface(IDirect3DSurface8* surface, const RECT* area, const Image& picture,
                     DWORD filter) {
    D3DSURFACE_DESC desc{};
    if (FAILED(surface->GetDesc(&desc)) || !canConvert(desc.Format))
        return D3DERR_INVALIDCALL;
    RECT r = area ? *area : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    if (r.left < 0 || r.top < 0 || r.right > LONG(desc.Width) || r.bottom > LONG(desc.Height) ||
        r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    // From here on the picture has exactly the size of the target rectangle, so the steps below
    // copy pixels one to one.
    Image scaled =
        resize(picture, UINT(r.right - r.left), UINT(r.bottom - r.top), filterKind(filter));
    // Compressed surfaces are locked without a rectangle, so the Image written must cover the
    // whole surface. That holds without an area, because r is then the full size; with an area the
    // merge below provides it.
    bool compressed = isBlockCompressed(desc.Format);
    if (compressed && area) {
        // Blocks are written whole: merge into the current contents first.
        Image whole;
        // readSurface has unlocked the surface again when it returns, so the lock for writing
        // further down does not collide with it.
        if (FAILED(readSurface(surface, nullptr, whole)))
            return D3DERR_INVALIDCALL;
        for (UINT y = 0; y < scaled.height; ++y)
            for (UINT x = 0; x < scaled.width; ++x)
                whole.at(x + UINT(r.left), y + UINT(r.top)) = scaled.at(x, y);
        scaled = std::move(whole);
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(surface->LockRect(&locked, compressed ? nullptr : &r, 0)))
        return D3DERR_INVALIDCALL;
    bool ok = writePixels(scaled, desc.Format, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    surface->UnlockRect();
    return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

// Writes one whole level, scaling the picture if its size differs from the level's.
// GetSurfaceLevel adds a reference to the surface, which Held releases.
HRESULT writeLevel(IDirect3DTexture8* texture, UINT level, const Image& picture, DWORD filter) {
    Held<IDirect3DSurface8> surface;
    if (FAILED(texture->GetSurfaceLevel(level, &surface)) || !surface)
        return D3DERR_INVALIDCALL;
    return writeSurface(surface.p, nullptr, picture, filter);
}

// Reads one whole level at its own size, the counterpart of writeLevel.
HRESULT readLevel(IDirect3DTexture8* texture, UINT level, Image& out) {
    Held<IDirect3DSurface8> surface;
    if (FAILED(texture->GetSurfaceLevel(level, &surface)) || !surface)
        return D3DERR_INVALIDCALL;
    return readSurface(surface.p, nullptr, out);
}

// Fills the levels below `from` by halving, each from the one above.
HRESULT buildMips(IDirect3DTexture8* texture, UINT from, Image top) {
    // The caller passes the picture of level `from`, which is not written here. With from 0 and 4
    // levels, levels 1, 2 and 3 are filled; if `from` is the last level, nothing happens and the
    // call succeeds.
    UINT levels = texture->GetLevelCount();
    for (UINT level = from + 1; level < levels; ++level) {
        // Halves the picture in memory instead of reading back the level just written, so rounding
        // to a low-bit or compressed format does not add up down the chain.
        top = halve(top);
        if (FAILED(writeLevel(texture, level, top, D3DX_FILTER_BOX)))
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Chooses the format from the pixels: a single one whose top byte is not 255 is enough for alpha.
// 0x80FF0000 shifts down to 128, so the result is D3DFMT_A8R8G8B8. JPG has no alpha channel and
// skips the scan.
D3DFORMAT fileFormat(ImageFileFormat kind, const Image& image) {
    bool alpha =
        kind != ImageFileFormat::Jpg && std::any_of(image.pixels.begin(), image.pixels.end(),
                                                    [](uint32_t p) { return (p >> 24) != 255; });
    return alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

// Reports depth and mip count as 1. The cast in the last field requires ImageFileFormat to use the
// same numbers as D3DXIMAGE_FILEFORMAT, so the two enums must change together.
D3DXIMAGE_INFO infoOf(const Image& image, ImageFileFormat kind) {
    return D3DXIMAGE_INFO{image.width,
                          image.height,
                          1,
                          1,
                          fileFormat(kind, image),
                          D3DRTYPE_TEXTURE,
                          D3DXIMAGE_FILEFORMAT(kind)};
}

// Encodes the pictures and writes the file. BMP and DIB store just the first level and are the
// formats that use the alpha flag; DDS stores the levels it is given. Another format is refused
// before the disk is touched.
HRESULT saveImages(const char* file, D3DXIMAGE_FILEFORMAT format, const std::vector<Image>& levels,
                   bool alpha) {
    if (!file || levels.empty())
        return D3DERR_INVALIDCALL;
    Bytes bytes;
    if (format == D3DXIFF_BMP || format == D3DXIFF_DIB)
        bytes = encodeBmp(levels.front(), alpha);
    else if (format == D3DXIFF_DDS)
        bytes = encodeDds(levels);
    else
        return D3DERR_INVALIDCALL;
    return writeFileBytes(file, bytes) ? D3D_OK : D3DERR_INVALIDCALL;
}

} // namespace

// Adjusts the requested values in place to something the device can create. Each pointer may be
// null if the caller has no interest in that value, and the pool is ignored. Results are stored
// only after a format has been found, so on failure the caller's variables keep their old values.
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice8* device, UINT* width, UINT* height,
                                     UINT* mipLevels, DWORD usage, D3DFORMAT* format, D3DPOOL) {
    if (!device)
        return D3DERR_INVALIDCALL;
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    // Null, 0 and D3DX_DEFAULT all stand for 256. If just one of the two pointers is given, the
    // missing side copies it below, so a lone width of 64 is checked as 64x64.
    UINT w = width && *width && *width != D3DX_DEFAULT ? *width : 256;
    UINT h = height && *height && *height != D3DX_DEFAULT ? *height : 256;
    if (!width && height)
        w = h;
    if (!height && width)
        h = w;
    // Powers of two are a strict rule only when the device lacks the conditional flag, which
    // allows other sizes for textures without mip levels.
    bool pow2 = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) &&
                !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    // Under the conditional flag, a request for anything but one level brings the rule back. There
    // 300x200 with mipLevels 0 becomes 512x256, while with mipLevels 1 it stays as it is.
    if (pow2 || (mipLevels && *mipLevels != 1 && (caps.TextureCaps & D3DPTEXTURECAPS_POW2))) {
        w = nextPowerOfTwo(w);
        h = nextPowerOfTwo(h);
    }
    // Comes after the rounding: the larger of two powers of two is still one, so both rules hold.
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)
        w = h = std::max(w, h);
    // A limit of 0 counts as not reported; without this test it would shrink the side to 0.
    if (caps.MaxTextureWidth)
        w = std::min<UINT>(w, caps.MaxTextureWidth);
    if (caps.MaxTextureHeight)
        h = std::min<UINT>(h, caps.MaxTextureHeight);
    D3DFORMAT f = supportedFormat(device, usage, format ? *format : D3DFMT_UNKNOWN);
    if (f == D3DFMT_UNKNOWN)
        return D3DERR_NOTAVAILABLE;
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8. It has to follow supportedFormat,
    // since the chosen format may differ from the requested one.
    if (isBlockCompressed(f)) { // block formats want whole blocks
        w = (w + 3) & ~3u;
        h = (h + 3) & ~3u;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (format)
        *format = f;
    if (mipLevels) {
        // Counted from the final size, so it must come after the changes to w and h. For 256x256
        // the most is 9: a request for 20 becomes 9, 3 stays 3, and 0 or D3DX_DEFAULT gives 9.
        UINT most = (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) ? fullChain(w, h) : 1;
        *mipLevels =
            (*mipLevels == 0 || *mipLevels == D3DX_DEFAULT) ? most : std::min(*mipLevels, most);
    }
    return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT mipLevels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) {
    if (!device || !texture)
        return D3DERR_INVALIDCALL;
    // Passes the addresses of this function's own parameters, so the adjusted values go straight
    // into CreateTexture. The texture can therefore differ in size, format or level count from
    // what the caller asked for; its level description tells the real values.
    HRESULT hr =
        D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
    if (FAILED(hr))
        return hr;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size,
                                            UINT width, UINT height, UINT mipLevels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                            DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY*,
                                            IDirect3DTexture8** texture) {
    // The lambda captures by reference, so width, height, format and mipLevels are changed in
    // place by the steps below.
    return CatchOutOfMemory([&]() -> HRESULT {
        if (!device || !data || !size || !texture)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        Image image;
        ImageFileFormat kind;
        if (!decodeImage(std::span(static_cast<const uint8_t*>(data), size), image, &kind))
            return D3DXERR_INVALIDDATA;
        // Filled before the size is adjusted, so it describes the picture as decoded, not the
        // texture. It stays filled even if a later step fails.
        if (sourceInfo)
            *sourceInfo = infoOf(image, kind);
        // Defaults are replaced by the picture's own size here, because
        // D3DXCheckTextureRequirements would read them as 256.
        if (width == 0 || width == D3DX_DEFAULT)
            width = image.width;
        if (height == 0 || height == D3DX_DEFAULT)
            height = image.height;
        if (format == D3DFMT_UNKNOWN)
            format = fileFormat(kind, image);
        HRESULT hr =
            D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
        if (FAILED(hr))
            return hr;
        // Must run before resize: filtering blends neighbouring pixels, after which the key colour
        // would no longer match exactly along edges.
        applyColorKey(image, colorKey);
        IDirect3DTexture8* made = nullptr;
        hr = device->CreateTexture(width, height, mipLevels, usage, format, pool, &made);
        if (FAILED(hr))
            return hr;
        // Takes over the new reference, so a failure while filling the levels releases the
        // texture. The release() call at the end passes it on to the caller.
        d3d8gl::Owned<IDirect3DTexture8> created(made);
        // Either way top ends up with the size of level 0, which is why it can be written with
        // D3DX_FILTER_NONE. After the move, image must not be used again.
        Image top = (image.width == width && image.height == height)
                        ? std::move(image)
                        : resize(image, width, height, filterKind(filter));
        // The order matters: level 0 is written from top before top is moved into buildMips.
        // D3DX_FILTER_NONE leaves the lower levels unwritten; other mipFilter values all lead to
        // the same box halving.
        if (FAILED(writeLevel(made, 0, top, D3DX_FILTER_NONE)) ||
            (mipFilter != D3DX_FILTER_NONE && FAILED(buildMips(made, 0, std::move(top)))))
            return D3DERR_INVALIDCALL;
        *texture = created.release();
        return D3D_OK;
    });
}

// Reads the file into memory and hands it to the in-memory loader, which checks the device and
// texture pointers.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, const char* file, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                     IDirect3DTexture8** texture) {
    return CatchOutOfMemory([&]() -> HRESULT {
        Bytes bytes;
        if (!file || !readFileBytes(file, bytes))
            return D3DERR_NOTFOUND;
        // The upper limit keeps the cast to UINT below from cutting off the size: 4294967297 bytes
        // would otherwise be passed on as 1.
        if (bytes.empty() || bytes.size() > 0x7FFFFFFF)
            return D3DXERR_INVALIDDATA;
        return D3DXCreateTextureFromFileInMemoryEx(
            device, bytes.data(), UINT(bytes.size()), width, height, mipLevels, usage, format, pool,
            filter, mipFilter, colorKey, sourceInfo, palette, texture);
    });
}

// Decodes the complete picture, not just its header, because the reported format depends on the
// alpha of the pixels. The info is written only on success.
HRESULT D3DXGetImageInfoFromFileA(const char* file, D3DXIMAGE_INFO* info) {
    return CatchOutOfMemory([&]() -> HRESULT {
        Bytes bytes;
        if (!file || !info || !readFileBytes(file, bytes))
            return D3DERR_INVALIDCALL;
        Image image;
        ImageFileFormat kind;
        if (!decodeImage(bytes, image, &kind))
            return D3DXERR_INVALIDDATA;
        *info = infoOf(image, kind);
        return D3D_OK;
    });
}

// Rebuilds the levels below sourceLevel from that level. For a plain texture the filter argument
// has no effect, as buildMips works with the box filter; both palettes of pixels and levels above
// the source are left alone.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture8* base, const PALETTEENTRY*, UINT sourceLevel,
                          DWORD filter) {
    return CatchOutOfMemory([&]() -> HRESULT {
        // Cube textures leave here with sourceLevel as given, so D3DX_DEFAULT and range checks are
        // up to filterCubeTexture.
        if (base && base->GetType() == D3DRTYPE_CUBETEXTURE)
            return filterCubeTexture(static_cast<IDirect3DCubeTexture8*>(base), sourceLevel,
                                     filter);
        if (!base || base->GetType() != D3DRTYPE_TEXTURE)
            return D3DERR_INVALIDCALL;
        auto* texture = static_cast<IDirect3DTexture8*>(base);
        // Has to come before the range check, which would otherwise refuse D3DX_DEFAULT as too
        // large.
        if (sourceLevel == D3DX_DEFAULT)
            sourceLevel = 0;
        if (sourceLevel >= texture->GetLevelCount())
            return D3DERR_INVALIDCALL;
        Image top;
        if (FAILED(readLevel(texture, sourceLevel, top)))
            return D3DERR_INVALIDCALL;
        return buildMips(texture, sourceLevel, std::move(top));
    });
}

// Decodes a rectangle of raw pixels and scales it into the destination. The function gets no size
// for the source, so the caller must make sure that the memory covers the rectangle at the given
// pitch.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface8* destination, const PALETTEENTRY*,
                                  const RECT* destRect, const void* source, D3DFORMAT sourceFormat,
                                  UINT sourcePitch, const PALETTEENTRY*, const RECT* sourceRect,
                                  DWORD filter, D3DCOLOR colorKey) {
    return CatchOutOfMemory([&]() -> HRESULT {
        if (!destination || !source || !sourceRect || sourceRect->left < 0 || sourceRect->top < 0 ||
            sourceRect->right <= sourceRect->left || sourceRect->bottom <= sourceRect->top)
            return D3DERR_INVALIDCALL;
        UINT width = UINT(sourceRect->right - sourceRect->left);
        UINT height = UINT(sourceRect->bottom - sourceRect->top);
        // Data can only be entered at the start of a 4x4 block, so left and top must be multiples
        // of 4. Right and bottom need not be.
        if (isBlockCompressed(sourceFormat) && (sourceRect->left % 4 || sourceRect->top % 4))
            return D3DERR_INVALIDCALL;
        // Finds the first byte of the rectangle. For compressed formats the pitch spans a row of
        // blocks, so top 8 skips 2 pitches. With 4 bytes a pixel, top 2, left 3 and pitch 256 give
        // 2 * 256 + 12 = 524. The widening to 64 bits keeps the product from wrapping.
        const auto* first =
            static_cast<const uint8_t*>(source) +
            uint64_t(isBlockCompressed(sourceFormat) ? sourceRect->top / 4 : sourceRect->top) *
                sourcePitch +
            rowBytes(sourceFormat, UINT(sourceRect->left));
        Image picture;
        if (!readPixels(first, int(sourcePitch), sourceFormat, width, height, picture))
            return D3DXERR_INVALIDDATA;
        applyColorKey(picture, colorKey);
        return writeSurface(destination, destRect, picture, filter);
    });
}

// Copies by way of an Image, so the two surfaces may differ in size and format. The source is
// unlocked again before the destination is locked, so one surface can serve as both. A null
// rectangle means the whole surface.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* destination, const PALETTEENTRY*,
                                   const RECT* destRect, IDirect3DSurface8* source,
                                   const PALETTEENTRY*, const RECT* sourceRect, DWORD filter,
                                   D3DCOLOR colorKey) {
    return CatchOutOfMemory([&]() -> HRESULT {
        if (!destination || !source)
            return D3DERR_INVALIDCALL;
        Image picture;
        if (FAILED(readSurface(source, sourceRect, picture)))
            return D3DERR_INVALIDCALL;
        // Applied to the unscaled pixels, before writeSurface can blend the key colour with its
        // neighbours.
        applyColorKey(picture, colorKey);
        return writeSurface(destination, destRect, picture, filter);
    });
}

HRESULT D3DXSaveSurfaceToFileA(const char* file, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DSurface8* surface, const PALETTEENTRY*,
                               const RECT* sourceRect) {
    return CatchOutOfMemory([&]() -> HRESULT {
        if (!surface)
            return D3DERR_INVALIDCALL;
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        // A list with one entry, so that surfaces and textures share saveImages. The description
        // read above serves just to tell whether the format has alpha.
        std::vector<Image> levels(1);
        if (FAILED(readSurface(surface, sourceRect, levels[0])))
            return D3DERR_INVALIDCALL;
        return saveImages(file, format, levels, hasAlpha(desc.Format));
    });
}

HRESULT D3DXSaveTextureToFileA(const char* file, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DBaseTexture8* base, const PALETTEENTRY*) {
    return CatchOutOfMemory([&]() -> HRESULT {
        if (!base)
            return D3DERR_INVALIDCALL;
        std::vector<Image> levels;
        D3DSURFACE_DESC desc{};
        if (base->GetType() == D3DRTYPE_TEXTURE) {
            auto* texture = static_cast<IDirect3DTexture8*>(base);
            texture->GetLevelDesc(0, &desc);
            // Of the formats that can be saved, DDS alone holds a mip chain, so for the others
            // reading level 0 is enough.
            UINT count = format == D3DXIFF_DDS ? texture->GetLevelCount() : 1;
            levels.resize(count);
            for (UINT level = 0; level < count; ++level)
                if (FAILED(readLevel(texture, level, levels[level])))
                    return D3DERR_INVALIDCALL;
        } else if (base->GetType() == D3DRTYPE_CUBETEXTURE) {
            auto* cube = static_cast<IDirect3DCubeTexture8*>(base);
            cube->GetLevelDesc(0, &desc);
            UINT count = format == D3DXIFF_DDS ? cube->GetLevelCount() : 1;
            // Indexed by face, then level. The loop counter is cast to D3DCUBEMAP_FACES, so the
            // faces are stored in the order of that enum, starting with positive X.
            std::vector<std::vector<Image>> faces(6, std::vector<Image>(count));
            for (UINT face = 0; face < 6; ++face)
                for (UINT level = 0; level < count; ++level) {
                    Held<IDirect3DSurface8> surface;
                    if (FAILED(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &surface)) ||
                        !surface || FAILED(readSurface(surface.p, nullptr, faces[face][level])))
                        return D3DERR_INVALIDCALL;
                }
            if (format != D3DXIFF_DDS) // a picture file shows the first face
                return saveImages(file, format, faces[0], hasAlpha(desc.Format));
            // Does not pass through saveImages, which takes a single chain of levels, so the check
            // for a null file name is repeated here.
            return file && writeFileBytes(file, encodeDdsCube(faces)) ? D3D_OK : D3DERR_INVALIDCALL;
        } else {
            return D3DERR_INVALIDCALL;
        }
        return saveImages(file, format, levels, hasAlpha(desc.Format));
    });
}

// Writes the name of a result code into the buffer. An unlisted code gives "Unknown error" and
// still returns D3D_OK; failure is reported just for a null buffer or a size of 0.
HRESULT D3DXGetErrorStringA(HRESULT code, char* buffer, UINT size) {
    if (!buffer || !size)
        return D3DERR_INVALIDCALL;
    struct Named {
        HRESULT code;
        const char* text;
    };
    static const Named names[] = {
        {D3D_OK, "D3D_OK"},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
        {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {D3DERR_NOTFOUND, "D3DERR_NOTFOUND"},
        {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
        {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
        {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_FAIL, "E_FAIL"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
    };
    const char* text = "Unknown error";
    for (const Named& n : names)
        if (n.code == code)
            text = n.text;
    // Cuts the text to fit and ends it with a zero: with size 4, "D3D_OK" arrives as "D3D". Using
    // "%s" keeps the text from being read as a format string.
    std::snprintf(buffer, size, "%s", text);
    return D3D_OK;
}
