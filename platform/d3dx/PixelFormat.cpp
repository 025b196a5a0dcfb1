/*
 * Converts between 32-bit ARGB images and the raw rows of a Direct3D surface. Formats fall into
 * three families, each with its own path: bit-masked ones described by a table, luminance ones
 * worked out by hand, and block-compressed ones. Reading blocks wraps them in a DDS file in memory
 * for decodeDds, while writing blocks goes through stb_dxt. Both directions reject unsupported
 * formats first, because the size helpers give an answer even for formats they do not know.
 */
#include "PixelFormat.h"

#include "PixelMask.h"

#include <stb_dxt.h>

#include <algorithm>
#include <cstring>

namespace d3dx {
namespace {

// The masks apply to the pixel's bytes joined with the lowest address as the lowest byte. A mask
// of 0 means the format lacks that channel.
struct MaskedFormat {
    D3DFORMAT format;
    uint32_t bytes;
    uint32_t masks[4]; // red, green, blue, alpha
};

constexpr MaskedFormat kMasked[] = {
    {D3DFMT_A8R8G8B8, 4, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {D3DFMT_X8R8G8B8, 4, {0xFF0000, 0xFF00, 0xFF, 0}},
    {D3DFMT_R8G8B8, 3, {0xFF0000, 0xFF00, 0xFF, 0}},
    {D3DFMT_R5G6B5, 2, {0xF800, 0x07E0, 0x001F, 0}},
    {D3DFMT_X1R5G5B5, 2, {0x7C00, 0x03E0, 0x001F, 0}},
    {D3DFMT_A1R5G5B5, 2, {0x7C00, 0x03E0, 0x001F, 0x8000}},
    {D3DFMT_A4R4G4B4, 2, {0x0F00, 0x00F0, 0x000F, 0xF000}},
    {D3DFMT_X4R4G4B4, 2, {0x0F00, 0x00F0, 0x000F, 0}},
    {D3DFMT_R3G3B2, 1, {0xE0, 0x1C, 0x03, 0}},
    {D3DFMT_A8R3G3B2, 2, {0xE0, 0x1C, 0x03, 0xFF00}},
    {D3DFMT_A8, 1, {0, 0, 0, 0xFF}},
};

// Null means the format is not mask-based, which callers use to choose the luminance path. The
// pointer leads into a static table and needs no freeing.
const MaskedFormat* masked(D3DFORMAT format) {
    for (const MaskedFormat& m : kMasked)
        if (m.format == format)
            return &m;
    return nullptr;
}

bool isLuminance(D3DFORMAT f) {
    return f == D3DFMT_L8 || f == D3DFMT_A8L8 || f == D3DFMT_A4L4;
}

uint32_t bytesOf(D3DFORMAT f) {
    if (const MaskedFormat* m = masked(f))
        return m->bytes;
    // Anything that is not in the table and not A8L8 gets 1, which is right for L8 and A4L4 only;
    // block formats must be handled before calling this.
    return f == D3DFMT_A8L8 ? 2 : 1;
}

// Packs 8-bit channels into a format's bit masks; the shifts are worked out once per format.
class Packer {
public:
    explicit Packer(const uint32_t masks[4]) {
        for (int i = 0; i < 4; ++i) {
            uint32_t mask = masks[i];
            // Testing mask first ends the loop for an absent channel. Its maximum then stays 0, so
            // pack adds nothing for it.
            while (mask && !((mask >> shift_[i]) & 1))
                ++shift_[i];
            max_[i] = mask >> shift_[i];
        }
    }
    uint32_t pack(uint32_t argb) const {
        const uint32_t channels[4] = {(argb >> 16) & 255, (argb >> 8) & 255, argb & 255,
                                      argb >> 24};
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= ((channels[i] * max_[i] + 127) / 255) << shift_[i];
        return value;
    }

private:
    uint32_t shift_[4] = {};
    uint32_t max_[4] = {};
};

uint32_t luminance(uint32_t argb) {
    // The weights add up to 256, so the shift by 8 is the matching division and white stays
    // exactly 255; the 128 rounds.
    return (((argb >> 16) & 255) * 77 + ((argb >> 8) & 255) * 150 + (argb & 255) * 29 + 128) >> 8;
}

// DXT2 and DXT4 share the block layout of DXT3 and DXT5 and differ only in having colours
// premultiplied by alpha. That multiplication is neither undone nor applied here.
D3DFORMAT blockKind(D3DFORMAT f) {
    if (f == D3DFMT_DXT2)
        return D3DFMT_DXT3;
    if (f == D3DFMT_DXT4)
        return D3DFMT_DXT5;
    return f;
}

Bytes ddsFileOf(const uint8_t* source, int pitch, D3DFORMAT format, uint32_t width,
                uint32_t height) {
    // Reuse the DDS reader's block decoder on a minimal in-memory file.
    Bytes file(128, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    put(0, 0x20534444);
    put(4, 124);
    put(12, height);
    put(16, width);
    put(76, 32);
    put(80, 0x4);
    put(84, uint32_t(format));
    uint64_t blockRow = rowBytes(format, width);
    // Rows here are rows of blocks, so a height of 5 gives 2. Copying only blockRow bytes drops
    // the padding between rows. The signed 64-bit product keeps a negative pitch working for
    // bottom-up surfaces.
    for (uint32_t row = 0; row < (height + 3) / 4; ++row)
        file.insert(file.end(), source + int64_t(row) * pitch,
                    source + int64_t(row) * pitch + blockRow);
    return file;
}

void writeBlocks(const Image& image, D3DFORMAT format, uint8_t* destination, int pitch) {
    D3DFORMAT kind = blockKind(format);
    uint32_t blockSize = kind == D3DFMT_DXT1 ? 8 : 16;
    for (uint32_t by = 0; by < (image.height + 3) / 4; ++by) {
        uint8_t* row = destination + int64_t(by) * pitch;
        for (uint32_t bx = 0; bx < (image.width + 3) / 4; ++bx) {
            uint8_t rgba[64];
            for (uint32_t i = 0; i < 16; ++i) {
                // Blocks that stick out over the right or bottom edge repeat the last column or
                // row: at width 5, the second block reads column 4 four times.
                uint32_t x = std::min(bx * 4 + i % 4, image.width - 1);
                uint32_t y = std::min(by * 4 + i / 4, image.height - 1);
                uint32_t p = image.at(x, y);
                rgba[i * 4] = uint8_t(p >> 16);
                rgba[i * 4 + 1] = uint8_t(p >> 8);
                rgba[i * 4 + 2] = uint8_t(p);
                rgba[i * 4 + 3] = uint8_t(p >> 24);
            }
            uint8_t* block = row + bx * blockSize;
            if (kind == D3DFMT_DXT3) {
                // DXT3 stores 4 bits of alpha per pixel, two pixels to a byte with the first in
                // the low half: alphas 0x80 and 0xF0 give 0xF8. The colour block follows in the
                // next 8 bytes.
                for (int i = 0; i < 8; ++i)
                    block[i] = uint8_t((rgba[i * 8 + 3] >> 4) | (rgba[i * 8 + 7] & 0xF0));
                stb_compress_dxt_block(block + 8, rgba, 0, STB_DXT_NORMAL);
            } else {
                // With the alpha argument set, stb_dxt writes 16 bytes, alpha block first; without
                // it, as for DXT1, only the 8-byte colour block.
                stb_compress_dxt_block(block, rgba, kind == D3DFMT_DXT5, STB_DXT_NORMAL);
            }
        }
    }
}

} // namespace

bool isBlockCompressed(D3DFORMAT f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 ||
           f == D3DFMT_DXT5;
}

bool canConvert(D3DFORMAT f) {
    return masked(f) || isLuminance(f) || isBlockCompressed(f);
}

bool hasAlpha(D3DFORMAT f) {
    if (const MaskedFormat* m = masked(f))
        return m->masks[3] != 0;
    return f == D3DFMT_A8L8 || f == D3DFMT_A4L4 || isBlockCompressed(f);
}

uint64_t rowBytes(D3DFORMAT f, uint32_t width) {
    if (isBlockCompressed(f))
        return uint64_t((width + 3) / 4) * (blockKind(f) == D3DFMT_DXT1 ? 8 : 16);
    return uint64_t(width) * bytesOf(f);
}

bool readPixels(const uint8_t* source, int pitch, D3DFORMAT format, uint32_t width, uint32_t height,
                Image& out) {
    // The size is checked before the image is allocated. The source must hold the full height in
    // rows of the given pitch.
    if (!source || !canConvert(format) || !imageSizeAllowed(width, height))
        return false;
    if (isBlockCompressed(format))
        return decodeDds(ddsFileOf(source, pitch, blockKind(format), width, height), out);
    Image image(width, height);
    uint32_t bytes = bytesOf(format);
    const MaskedFormat* m = masked(format);
    PixelMask mask =
        m ? PixelMask(m->masks[0], m->masks[1], m->masks[2], m->masks[3]) : PixelMask();
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = source + int64_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t v = 0;
            for (uint32_t i = 0; i < bytes; ++i)
                v |= uint32_t(row[x * bytes + i]) << (8 * i);
            if (m) {
                image.at(x, y) = mask.toArgb(v);
            } else {
                // Multiplying by 17 spreads 4 bits over the full range: 0 stays 0 and 15 becomes
                // 255. A4L4 has luminance in the low half and alpha in the high half.
                uint32_t l = format == D3DFMT_A4L4 ? (v & 15) * 17 : (v & 255);
                uint32_t a = format == D3DFMT_A8L8   ? v >> 8
                             : format == D3DFMT_A4L4 ? (v >> 4) * 17
                                                     : 255;
                image.at(x, y) = a << 24 | l << 16 | l << 8 | l;
            }
        }
    }
    out = std::move(image);
    return true;
}

bool writePixels(const Image& image, D3DFORMAT format, uint8_t* destination, int pitch) {
    if (!destination || !canConvert(format) || image.empty())
        return false;
    if (isBlockCompressed(format)) {
        writeBlocks(image, format, destination, pitch);
        return true;
    }
    uint32_t bytes = bytesOf(format);
    const MaskedFormat* m = masked(format);
    // These layouts match the in-memory pixels, so rows are copied whole. For X8R8G8B8 the image's
    // alpha lands in the unused byte. Padding past each row is left alone.
    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
        for (uint32_t y = 0; y < image.height; ++y)
            std::memcpy(destination + int64_t(y) * pitch, &image.pixels[size_t(y) * image.width],
                        size_t(image.width) * 4);
        return true;
    }
    // Luminance formats have no masks, but the packer is built before the loop either way; it is
    // used only when m is set.
    static const uint32_t noMasks[4] = {};
    const Packer packer(m ? m->masks : noMasks);
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = destination + int64_t(y) * pitch;
        for (uint32_t x = 0; x < image.width; ++x) {
            uint32_t p = image.at(x, y), v;
            if (m)
                v = packer.pack(p);
            else if (format == D3DFMT_A4L4)
                v = (luminance(p) >> 4) | ((p >> 28) << 4);
            else
                v = luminance(p) | (format == D3DFMT_A8L8 ? (p >> 24) << 8 : 0);
            for (uint32_t i = 0; i < bytes; ++i)
                row[x * bytes + i] = uint8_t(v >> (8 * i));
        }
    }
    return true;
}

} // namespace d3dx
