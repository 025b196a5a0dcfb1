#include "Formats.h"

#include <GL/glext.h>

#include <cstring>

namespace d3d8gl {
namespace {

uint32_t Expand(uint32_t value, int bits) {
    uint32_t max = (1u << bits) - 1;
    return (value * 255 + max / 2) / max;
}

uint32_t Reduce(uint32_t value8, int bits) {
    uint32_t max = (1u << bits) - 1;
    return (value8 * max + 127) / 255;
}

struct Channel {
    int bits, shift; // bits 0: the format has no such channel
};

struct Layout {
    Channel a, r, g, b;
    bool luminance;
};

uint32_t Unpack(uint32_t pixel, Channel c, uint32_t absent) {
    return c.bits ? Expand((pixel >> c.shift) & ((1u << c.bits) - 1), c.bits) : absent;
}

uint32_t Pack(uint32_t value8, Channel c) {
    return c.bits ? Reduce(value8, c.bits) << c.shift : 0;
}

struct FormatRow {
    D3DFORMAT format;
    FormatInfo info;
    bool convertible = false; // to and from A8R8G8B8, through layout
    Layout layout{};
};

constexpr FormatRow Colour(D3DFORMAT format, UINT bytesPerPixel, GLenum glInternal, GLenum glFormat,
                           GLenum glType, Layout layout) {
    FormatInfo f;
    f.known = true;
    f.bytesPerPixel = bytesPerPixel;
    f.alpha = layout.a.bits != 0;
    f.glInternal = glInternal, f.glFormat = glFormat, f.glType = glType;
    return {format, f, true, layout};
}

constexpr FormatRow Compressed(D3DFORMAT format, UINT blockBytes, GLenum glInternal) {
    FormatInfo f;
    f.known = true;
    f.blockBytes = blockBytes;
    f.alpha = true;
    f.glInternal = glInternal;
    return {format, f};
}

constexpr FormatRow Depth(D3DFORMAT format, UINT bytesPerPixel, bool stencil, GLenum glInternal) {
    FormatInfo f;
    f.known = true;
    f.bytesPerPixel = bytesPerPixel;
    f.depth = true;
    f.stencil = stencil;
    f.glInternal = glInternal;
    return {format, f};
}

constexpr FormatRow kFormats[] = {
    Colour(D3DFMT_A8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
           {{8, 24}, {8, 16}, {8, 8}, {8, 0}, false}),
    Colour(D3DFMT_X8R8G8B8, 4, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
           {{0, 0}, {8, 16}, {8, 8}, {8, 0}, false}),
    Colour(D3DFMT_R8G8B8, 3, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE,
           {{0, 0}, {8, 16}, {8, 8}, {8, 0}, false}),
    Colour(D3DFMT_R5G6B5, 2, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
           {{0, 0}, {5, 11}, {6, 5}, {5, 0}, false}),
    Colour(D3DFMT_X1R5G5B5, 2, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV,
           {{0, 0}, {5, 10}, {5, 5}, {5, 0}, false}),
    Colour(D3DFMT_A1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV,
           {{1, 15}, {5, 10}, {5, 5}, {5, 0}, false}),
    Colour(D3DFMT_A4R4G4B4, 2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV,
           {{4, 12}, {4, 8}, {4, 4}, {4, 0}, false}),
    Colour(D3DFMT_X4R4G4B4, 2, GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV,
           {{0, 0}, {4, 8}, {4, 4}, {4, 0}, false}),
    Colour(D3DFMT_A8, 1, GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE,
           {{8, 0}, {0, 0}, {0, 0}, {0, 0}, false}),
    Colour(D3DFMT_L8, 1, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE,
           {{0, 0}, {8, 0}, {0, 0}, {0, 0}, true}),
    Colour(D3DFMT_A8L8, 2, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
           {{8, 8}, {8, 0}, {0, 0}, {0, 0}, true}),
    // Signed du, dv of bump maps: read back as unsigned bytes, red then green.
    Colour(D3DFMT_V8U8, 2, GL_RG8_SNORM, GL_RG, GL_BYTE,
           {{0, 0}, {8, 0}, {8, 8}, {0, 0}, false}),
    Compressed(D3DFMT_DXT1, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT),
    Compressed(D3DFMT_DXT2, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT),
    Compressed(D3DFMT_DXT3, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT),
    Compressed(D3DFMT_DXT4, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT),
    Compressed(D3DFMT_DXT5, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT),
    Depth(D3DFMT_D16, 2, false, GL_DEPTH_COMPONENT16),
    Depth(D3DFMT_D16_LOCKABLE, 2, false, GL_DEPTH_COMPONENT16),
    Depth(D3DFMT_D24X8, 4, false, GL_DEPTH_COMPONENT24),
    Depth(D3DFMT_D32, 4, false, GL_DEPTH_COMPONENT32),
    Depth(D3DFMT_D24S8, 4, true, GL_DEPTH24_STENCIL8),
    Depth(D3DFMT_D24X4S4, 4, true, GL_DEPTH24_STENCIL8),
    Depth(D3DFMT_D15S1, 2, true, GL_DEPTH24_STENCIL8),
};

const FormatRow* RowOf(D3DFORMAT format) {
    for (const FormatRow& row : kFormats)
        if (row.format == format)
            return &row;
    return nullptr;
}

// A8R8G8B8 needs no conversion: its pixels are copied here. Otherwise the row to convert through,
// or null for a format without a layout.
const FormatRow* ConversionOf(D3DFORMAT format, const void* src, void* dst, UINT count) {
    if (format == D3DFMT_A8R8G8B8) {
        std::memcpy(dst, src, size_t(count) * 4);
        return nullptr;
    }
    const FormatRow* row = RowOf(format);
    return row && row->convertible ? row : nullptr;
}

uint32_t ReadRaw(const uint8_t* p, UINT bytes) {
    uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

} // namespace

FormatInfo DescribeFormat(D3DFORMAT format) {
    const FormatRow* row = RowOf(format);
    return row ? row->info : FormatInfo{};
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
    const FormatRow* row = RowOf(format);
    return row && row->convertible;
}

void ToArgb(D3DFORMAT format, const uint8_t* src, uint32_t* dst, UINT count) {
    const FormatRow* row = ConversionOf(format, src, dst, count);
    if (!row)
        return;
    const Layout& l = row->layout;
    UINT bytes = row->info.bytesPerPixel;
    for (UINT i = 0; i < count; ++i) {
        uint32_t v = ReadRaw(src + size_t(i) * bytes, bytes);
        uint32_t a = Unpack(v, l.a, 255);
        uint32_t r = Unpack(v, l.r, 0);
        uint32_t g = l.luminance ? r : Unpack(v, l.g, 0);
        uint32_t b = l.luminance ? r : Unpack(v, l.b, 0);
        dst[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

void FromArgb(D3DFORMAT format, const uint32_t* src, uint8_t* dst, UINT count) {
    const FormatRow* row = ConversionOf(format, src, dst, count);
    if (!row)
        return;
    const Layout& l = row->layout;
    UINT bytes = row->info.bytesPerPixel;
    for (UINT i = 0; i < count; ++i) {
        uint32_t c = src[i];
        uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        if (l.luminance)
            r = (r * 77 + g * 150 + b * 29) >> 8;
        uint32_t v = Pack(a, l.a) | Pack(r, l.r) | Pack(g, l.g) | Pack(b, l.b);
        std::memcpy(dst + size_t(i) * bytes, &v, bytes);
    }
}

} // namespace d3d8gl
