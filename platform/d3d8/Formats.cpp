#include "Formats.h"

#include <GL/glext.h>

#include <cstring>

namespace d3d8gl {
namespace {

uint32_t Expand(uint32_t value, int bits) {
    if (bits == 0)
        return 0;
    uint32_t max = (1u << bits) - 1;
    return (value * 255 + max / 2) / max;
}

uint32_t Reduce(uint32_t value8, int bits) {
    uint32_t max = (1u << bits) - 1;
    return (value8 * max + 127) / 255;
}

struct Layout {
    int aBits, aShift, rBits, rShift, gBits, gShift, bBits, bShift;
    bool luminance;
};

bool LayoutOf(D3DFORMAT format, Layout& l) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
        l = {8, 24, 8, 16, 8, 8, 8, 0, false};
        return true;
    case D3DFMT_X8R8G8B8:
        l = {0, 0, 8, 16, 8, 8, 8, 0, false};
        return true;
    case D3DFMT_R8G8B8:
        l = {0, 0, 8, 16, 8, 8, 8, 0, false};
        return true;
    case D3DFMT_R5G6B5:
        l = {0, 0, 5, 11, 6, 5, 5, 0, false};
        return true;
    case D3DFMT_X1R5G5B5:
        l = {0, 0, 5, 10, 5, 5, 5, 0, false};
        return true;
    case D3DFMT_A1R5G5B5:
        l = {1, 15, 5, 10, 5, 5, 5, 0, false};
        return true;
    case D3DFMT_A4R4G4B4:
        l = {4, 12, 4, 8, 4, 4, 4, 0, false};
        return true;
    case D3DFMT_X4R4G4B4:
        l = {0, 0, 4, 8, 4, 4, 4, 0, false};
        return true;
    case D3DFMT_A8:
        l = {8, 0, 0, 0, 0, 0, 0, 0, false};
        return true;
    case D3DFMT_L8:
        l = {0, 0, 8, 0, 0, 0, 0, 0, true};
        return true;
    case D3DFMT_A8L8:
        l = {8, 8, 8, 0, 0, 0, 0, 0, true};
        return true;
    default:
        return false;
    }
}

uint32_t ReadRaw(const uint8_t* p, UINT bytes) {
    uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

} // namespace

FormatInfo DescribeFormat(D3DFORMAT format) {
    FormatInfo f;
    f.known = true;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        f.bytesPerPixel = 4, f.alpha = true;
        f.glInternal = GL_RGBA8, f.glFormat = GL_BGRA, f.glType = GL_UNSIGNED_INT_8_8_8_8_REV;
        break;
    case D3DFMT_X8R8G8B8:
        f.bytesPerPixel = 4;
        f.glInternal = GL_RGB8, f.glFormat = GL_BGRA, f.glType = GL_UNSIGNED_INT_8_8_8_8_REV;
        break;
    case D3DFMT_R8G8B8:
        f.bytesPerPixel = 3;
        f.glInternal = GL_RGB8, f.glFormat = GL_BGR, f.glType = GL_UNSIGNED_BYTE;
        break;
    case D3DFMT_R5G6B5:
        f.bytesPerPixel = 2;
        f.glInternal = GL_RGB565, f.glFormat = GL_RGB, f.glType = GL_UNSIGNED_SHORT_5_6_5;
        break;
    case D3DFMT_X1R5G5B5:
        f.bytesPerPixel = 2;
        f.glInternal = GL_RGB5, f.glFormat = GL_BGRA, f.glType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
        break;
    case D3DFMT_A1R5G5B5:
        f.bytesPerPixel = 2, f.alpha = true;
        f.glInternal = GL_RGB5_A1, f.glFormat = GL_BGRA, f.glType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
        break;
    case D3DFMT_A4R4G4B4:
        f.bytesPerPixel = 2, f.alpha = true;
        f.glInternal = GL_RGBA4, f.glFormat = GL_BGRA, f.glType = GL_UNSIGNED_SHORT_4_4_4_4_REV;
        break;
    case D3DFMT_X4R4G4B4:
        f.bytesPerPixel = 2;
        f.glInternal = GL_RGB4, f.glFormat = GL_BGRA, f.glType = GL_UNSIGNED_SHORT_4_4_4_4_REV;
        break;
    case D3DFMT_A8:
        f.bytesPerPixel = 1, f.alpha = true;
        f.glInternal = GL_ALPHA8, f.glFormat = GL_ALPHA, f.glType = GL_UNSIGNED_BYTE;
        break;
    case D3DFMT_L8:
        f.bytesPerPixel = 1;
        f.glInternal = GL_LUMINANCE8, f.glFormat = GL_LUMINANCE, f.glType = GL_UNSIGNED_BYTE;
        break;
    case D3DFMT_A8L8:
        f.bytesPerPixel = 2, f.alpha = true;
        f.glInternal = GL_LUMINANCE8_ALPHA8, f.glFormat = GL_LUMINANCE_ALPHA;
        f.glType = GL_UNSIGNED_BYTE;
        break;
    case D3DFMT_DXT1:
        f.blockBytes = 8, f.alpha = true;
        f.glInternal = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        f.blockBytes = 16, f.alpha = true;
        f.glInternal = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        break;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        f.blockBytes = 16, f.alpha = true;
        f.glInternal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        break;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        f.bytesPerPixel = 2, f.depth = true, f.glInternal = GL_DEPTH_COMPONENT16;
        break;
    case D3DFMT_D24X8:
        f.bytesPerPixel = 4, f.depth = true, f.glInternal = GL_DEPTH_COMPONENT24;
        break;
    case D3DFMT_D32:
        f.bytesPerPixel = 4, f.depth = true, f.glInternal = GL_DEPTH_COMPONENT32;
        break;
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D15S1:
        f.bytesPerPixel = format == D3DFMT_D15S1 ? 2 : 4;
        f.depth = true, f.stencil = true, f.glInternal = GL_DEPTH24_STENCIL8;
        break;
    default:
        f = FormatInfo{};
        break;
    }
    return f;
}

bool IsTextureFormat(D3DFORMAT format) {
    FormatInfo f = DescribeFormat(format);
    return f.known && !f.depth;
}

bool IsRenderTargetFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return true;
    default:
        return false;
    }
}

bool IsDepthFormat(D3DFORMAT format) {
    return DescribeFormat(format).depth;
}

bool IsCompressed(D3DFORMAT format) {
    return DescribeFormat(format).blockBytes != 0;
}

UINT RowPitch(D3DFORMAT format, UINT width) {
    FormatInfo f = DescribeFormat(format);
    if (f.blockBytes)
        return ((width + 3) / 4) * f.blockBytes;
    return width * f.bytesPerPixel;
}

UINT RowCount(D3DFORMAT format, UINT height) {
    return IsCompressed(format) ? (height + 3) / 4 : height;
}

UINT SurfaceSize(D3DFORMAT format, UINT width, UINT height) {
    return RowPitch(format, width) * RowCount(format, height);
}

bool CanConvert(D3DFORMAT format) {
    Layout l;
    return LayoutOf(format, l);
}

void ToArgb(D3DFORMAT format, const uint8_t* src, uint32_t* dst, UINT count) {
    if (format == D3DFMT_A8R8G8B8) {
        std::memcpy(dst, src, size_t(count) * 4);
        return;
    }
    Layout l;
    if (!LayoutOf(format, l))
        return;
    UINT bytes = DescribeFormat(format).bytesPerPixel;
    for (UINT i = 0; i < count; ++i) {
        uint32_t v = ReadRaw(src + size_t(i) * bytes, bytes);
        auto field = [v](int bits, int shift) { return (v >> shift) & ((1u << bits) - 1); };
        uint32_t a = l.aBits ? Expand(field(l.aBits, l.aShift), l.aBits) : 255;
        uint32_t r = l.rBits ? Expand(field(l.rBits, l.rShift), l.rBits) : 0;
        uint32_t g = l.gBits ? Expand(field(l.gBits, l.gShift), l.gBits) : 0;
        uint32_t b = l.bBits ? Expand(field(l.bBits, l.bShift), l.bBits) : 0;
        if (l.luminance)
            g = b = r;
        dst[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

void FromArgb(D3DFORMAT format, const uint32_t* src, uint8_t* dst, UINT count) {
    if (format == D3DFMT_A8R8G8B8) {
        std::memcpy(dst, src, size_t(count) * 4);
        return;
    }
    Layout l;
    if (!LayoutOf(format, l))
        return;
    UINT bytes = DescribeFormat(format).bytesPerPixel;
    for (UINT i = 0; i < count; ++i) {
        uint32_t c = src[i];
        uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        if (l.luminance)
            r = (r * 77 + g * 150 + b * 29) >> 8;
        uint32_t v = 0;
        if (l.aBits)
            v |= Reduce(a, l.aBits) << l.aShift;
        if (l.rBits)
            v |= Reduce(r, l.rBits) << l.rShift;
        if (l.gBits)
            v |= Reduce(g, l.gBits) << l.gShift;
        if (l.bBits)
            v |= Reduce(b, l.bBits) << l.bShift;
        std::memcpy(dst + size_t(i) * bytes, &v, bytes);
    }
}

} // namespace d3d8gl
