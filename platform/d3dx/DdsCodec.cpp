// DirectDraw surface files: our own reader for DXT1/3/5 and uncompressed 8/16/24/32-bit
// pixel formats (top level of the first surface), and an A8R8G8B8 writer.
#include "ByteReader.h"
#include "Image.h"
#include "PixelMask.h"

namespace d3dx {
namespace {

// The four signature characters packed as fourCC packs them, first character in the low byte, so
// they compare directly with a little-endian read.
constexpr uint32_t kMagic = 0x20534444; // "DDS "
constexpr uint32_t kFourCC = 0x4, kRgb = 0x40, kAlphaPixels = 0x1, kLuminance = 0x20000,
                   kAlphaOnly = 0x2;

// Puts the first character in the low byte: 'DXT1' gives 0x31545844. The uint8_t casts stop a
// negative char from spreading its sign into the higher bytes.
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

struct DdsHeader {
    uint32_t height = 0, width = 0, mipCount = 0;
    uint32_t pfFlags = 0, fourCC = 0, bitCount = 0;
    uint32_t masks[4] = {}; // red, green, blue, alpha
};

// Walks the fixed 128-byte header strictly in file order, so each skip must keep its exact size or
// the later fields shift. On success the reader stands at the first pixel byte, where decodeBlocks
// and decodeMasked carry on.
bool readHeader(ByteReader& in, DdsHeader& h) {
    // 124 is the header's own size field, which leaves out the four signature bytes.
    if (in.u32() != kMagic || in.u32() != 124)
        return false;
    in.u32(); // flags
    h.height = in.u32();
    h.width = in.u32();
    in.skip(8); // pitch, depth
    h.mipCount = in.u32();
    in.skip(44);
    // Byte 76 starts the nested pixel format block, which states its own size of 32.
    if (in.u32() != 32)
        return false;
    h.pfFlags = in.u32();
    h.fourCC = in.u32();
    h.bitCount = in.u32();
    for (uint32_t& m : h.masks)
        m = in.u32();
    in.skip(20); // caps and reserved
    return in.ok() && in.position() == 128;
}

// Widens each channel to 0..255, adding half the divisor to round to nearest: red 16 gives (4080 +
// 15) / 31 = 132, and 31 gives exactly 255.
uint32_t rgb565(uint16_t c) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return (r * 255 + 15) / 31 << 16 | (g * 255 + 31) / 63 << 8 | (b * 255 + 15) / 31;
}

// Colour part of a DXT block: four colours from two 5:6:5 end points and 2-bit indexes.
void decodeColourBlock(std::span<const uint8_t> b, bool allowPunchThrough, uint32_t out[16]) {
    uint16_t c0 = uint16_t(b[0] | b[1] << 8), c1 = uint16_t(b[2] | b[3] << 8);
    uint32_t colours[4];
    colours[0] = rgb565(c0) | 0xFF000000u;
    colours[1] = rgb565(c1) | 0xFF000000u;
    // Weighted average of the two end points, channel by channel and rounded down, with alpha
    // forced opaque. Channel values 255 and 0 under mix(2, 1, 3) give 170.
    auto mix = [&](int w0, int w1, int d) {
        uint32_t result = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            uint32_t a = (colours[0] >> shift) & 255, z = (colours[1] >> shift) & 255;
            result |= ((a * w0 + z * w1) / d) << shift;
        }
        return result;
    };
    // The order of the raw end points selects the mode: only c0 <= c1, equality included, gives
    // the midpoint and transparent entry. Formats with a separate alpha half pass false and get
    // four opaque colours whatever the order.
    if (c0 > c1 || !allowPunchThrough) {
        colours[2] = mix(2, 1, 3);
        colours[3] = mix(1, 2, 3);
    } else {
        colours[2] = mix(1, 1, 2);
        colours[3] = 0; // transparent black
    }
    uint32_t bits = uint32_t(b[4]) | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24;
    for (int i = 0; i < 16; ++i)
        out[i] = colours[(bits >> (2 * i)) & 3];
}

// Four bits per texel, low nibble first. Multiplying by 17 spreads 0..15 evenly over 0..255, so 8
// becomes 136. Only the top byte of out is replaced, so the colours must already be there.
void decodeExplicitAlpha(std::span<const uint8_t> b, uint32_t out[16]) {
    for (int i = 0; i < 16; ++i) {
        uint32_t a = (b[i / 2] >> ((i & 1) * 4)) & 15;
        out[i] = (out[i] & 0xFFFFFF) | (a * 17) << 24;
    }
}

void decodeInterpolatedAlpha(std::span<const uint8_t> b, uint32_t out[16]) {
    uint32_t a[8] = {b[0], b[1]};
    // a[0] > a[1] gives six steps between the ends: 255 and 0 make a[2] = 1530 / 7 = 218.
    // Otherwise there are four steps, and the last two entries are fixed at 0 and 255.
    if (a[0] > a[1])
        for (int i = 1; i < 7; ++i)
            a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
    else {
        for (int i = 1; i < 5; ++i)
            a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    // Sixteen 3-bit indexes fill 48 bits and some straddle bytes, so they are gathered into one
    // 64-bit value first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(b[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        out[i] = (out[i] & 0xFFFFFF) | a[(bits >> (3 * i)) & 7] << 24;
}

bool decodeBlocks(ByteReader& in, const DdsHeader& h, Image& out) {
    bool dxt1 = h.fourCC == fourCC('D', 'X', 'T', '1');
    bool explicitAlpha =
        h.fourCC == fourCC('D', 'X', 'T', '2') || h.fourCC == fourCC('D', 'X', 'T', '3');
    bool interpolated =
        h.fourCC == fourCC('D', 'X', 'T', '4') || h.fourCC == fourCC('D', 'X', 'T', '5');
    if (!dxt1 && !explicitAlpha && !interpolated)
        return false;
    uint32_t blockSize = dxt1 ? 8 : 16;
    // Rounds up to whole 4x4 blocks: a width of 5 takes two blocks.
    uint32_t bw = (h.width + 3) / 4, bh = (h.height + 3) / 4;
    // Checked in 64 bits before the image is allocated, so a short file is refused early. Bytes
    // left over, such as smaller mip levels, are allowed and stay unread.
    if (uint64_t(bw) * bh * blockSize > in.remaining())
        return false;
    out = Image(h.width, h.height);
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            auto block = in.bytes(blockSize);
            uint32_t texels[16];
            if (dxt1) {
                decodeColourBlock(block, true, texels);
            } else {
                // The 16-byte formats hold alpha in the first half and colour in the second.
                // Colour goes first because it writes whole texels, which would overwrite the
                // alpha.
                decodeColourBlock(block.subspan(8), false, texels);
                explicitAlpha ? decodeExplicitAlpha(block, texels)
                              : decodeInterpolatedAlpha(block, texels);
            }
            for (uint32_t i = 0; i < 16; ++i) {
                uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Edge blocks can reach past the picture; with a width of 5 the second block
                // supplies only column 4.
                if (x < h.width && y < h.height)
                    out.at(x, y) = texels[i];
            }
        }
    return true;
}

bool decodeMasked(ByteReader& in, const DdsHeader& h, Image& out) {
    uint32_t bytesPerPixel = h.bitCount / 8;
    if (h.bitCount % 8 || bytesPerPixel < 1 || bytesPerPixel > 4)
        return false;
    // The fourth mask counts only when the flags announce alpha; otherwise whatever the file holds
    // there is ignored.
    uint32_t alphaMask = (h.pfFlags & (kAlphaPixels | kAlphaOnly)) ? h.masks[3] : 0;
    PixelMask mask;
    // RGB wins over luminance, and luminance over alpha-only. Luminance repeats the red mask for
    // all three channels, which yields grey.
    if (h.pfFlags & kRgb)
        mask = PixelMask(h.masks[0], h.masks[1], h.masks[2], alphaMask);
    else if (h.pfFlags & kLuminance)
        mask = PixelMask(h.masks[0], h.masks[0], h.masks[0], alphaMask);
    else if (h.pfFlags & kAlphaOnly)
        mask = PixelMask(0, 0, 0, alphaMask);
    else
        return false;
    // Rows are taken as tightly packed, since readHeader skips the pitch field.
    if (uint64_t(h.width) * h.height * bytesPerPixel > in.remaining())
        return false;
    out = Image(h.width, h.height);
    for (uint32_t& p : out.pixels) {
        auto px = in.bytes(bytesPerPixel);
        uint32_t value = 0;
        for (uint32_t i = 0; i < bytesPerPixel; ++i)
            value |= uint32_t(px[i]) << (8 * i);
        p = mask.toArgb(value);
    }
    return true;
}

void putU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

// Clears out first and decodes into a local image, so out stays empty on every failure.
bool decodeDds(std::span<const uint8_t> file, Image& out) {
    out = Image();
    ByteReader in(file);
    DdsHeader h;
    if (!readHeader(in, h) || !imageSizeAllowed(h.width, h.height))
        return false;
    Image image;
    bool ok = (h.pfFlags & kFourCC) ? decodeBlocks(in, h, image) : decodeMasked(in, h, image);
    if (ok)
        out = std::move(image);
    return ok;
}

namespace {

// Header of an uncompressed A8R8G8B8 file; a cube holds all six faces, each with its levels.
Bytes ddsHeader(const Image& top, uint32_t levelCount, bool cube) {
    Bytes b;
    putU32(b, kMagic);
    putU32(b, 124);
    putU32(b, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | (levelCount > 1 ? 0x20000 : 0));
    putU32(b, top.height);
    putU32(b, top.width);
    putU32(b, top.width * 4);
    putU32(b, 0);
    putU32(b, levelCount);
    // Eleven zero words are the 44 bytes that readHeader skips.
    for (int i = 0; i < 11; ++i)
        putU32(b, 0);
    putU32(b, 32);
    putU32(b, kRgb | kAlphaPixels);
    putU32(b, 0);
    putU32(b, 32);
    // These masks match Image's 0xAARRGGBB pixels, so putLevels can write them unconverted.
    putU32(b, 0x00FF0000);
    putU32(b, 0x0000FF00);
    putU32(b, 0x000000FF);
    putU32(b, 0xFF000000);
    bool complex = levelCount > 1 || cube;
    putU32(b, 0x1000 | (complex ? 0x8 : 0) | (levelCount > 1 ? 0x400000 : 0));
    putU32(b, cube ? 0x200 | 0xFC00 : 0); // cube map with all six faces
    // With the two words above, these make up the 20 bytes readHeader skips and bring the header
    // to 128.
    for (int i = 0; i < 3; ++i)
        putU32(b, 0);
    return b;
}

void putLevels(Bytes& b, std::span<const Image> levels) {
    for (const Image& level : levels)
        for (uint32_t p : level.pixels)
            putU32(b, p);
}

} // namespace

// The header takes its size from the first level, so that must be the largest. No levels gives an
// empty result.
Bytes encodeDds(std::span<const Image> levels) {
    if (levels.empty())
        return {};
    Bytes b = ddsHeader(levels.front(), uint32_t(levels.size()), false);
    putLevels(b, levels);
    return b;
}

// Only the first face is described in the header, so the other five must match its sizes and level
// count.
Bytes encodeDdsCube(std::span<const std::vector<Image>> faces) {
    if (faces.size() != 6 || faces.front().empty())
        return {};
    Bytes b = ddsHeader(faces.front().front(), uint32_t(faces.front().size()), true);
    for (const std::vector<Image>& face : faces)
        putLevels(b, face);
    return b;
}

} // namespace d3dx
