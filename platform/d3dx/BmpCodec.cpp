// Windows bitmap files: our own reader (1/4/8-bit palettes, RLE8/RLE4, 16/24/32-bit with
// or without bit fields, both row orders) and writer (24 or 32 bit).
#include "ByteReader.h"
#include "Image.h"
#include "PixelMask.h"

#include <array>

namespace d3dx {
namespace {

// The values are those stored in the file. The header keeps the field as a plain uint32_t because
// a file can hold other numbers, which validHeader turns down.
enum Compression : uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

struct BmpHeader {
    // Counted from the start of the file, not from the end of the header.
    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    int32_t width = 0;
    // Positive when the bottom row is stored first, negative when the top row is.
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = Rgb;
    // 0 stands for a full table of 2^bitCount entries.
    uint32_t paletteCount = 0;
    std::array<uint32_t, 4> masks{}; // red, green, blue, alpha
};

// Reads the fields in file order and leaves the reader at the palette, where readPalette expects
// it. It only fails on a wrong signature, an unsupported header size or a file that ends too soon;
// the values are judged by validHeader.
bool readHeader(ByteReader& in, BmpHeader& h) {
    if (in.u8() != 'B' || in.u8() != 'M')
        return false;
    in.skip(8);
    h.dataOffset = in.u32();
    size_t infoStart = in.position();
    h.headerSize = in.u32();
    if (h.headerSize == 12) { // OS/2 core header
        h.width = in.u16();
        h.height = in.u16();
        h.planes = in.u16();
        h.bitCount = in.u16();
    } else if (h.headerSize >= 40) {
        h.width = in.i32();
        h.height = in.i32();
        h.planes = in.u16();
        h.bitCount = in.u16();
        h.compression = in.u32();
        in.skip(12); // image size, resolution
        h.paletteCount = in.u32();
        in.skip(4);
        bool masksFollow = h.compression == BitFields;
        // Headers of 52 bytes or more hold the masks inside themselves, while a 40-byte header has
        // them right after it. Both lie at the same position, so one read serves both; the alpha
        // mask needs 56 bytes. Masks read without BitFields are ignored when decoding.
        if (h.headerSize >= 52 || masksFollow) {
            for (int i = 0; i < 3; ++i)
                h.masks[i] = in.u32();
            if (h.headerSize >= 56)
                h.masks[3] = in.u32();
        }
    } else {
        return false;
    }
    if (!in.ok())
        return false;
    // The palette follows the info header (and the masks of a 40-byte header).
    uint64_t paletteStart = uint64_t(infoStart) + h.headerSize;
    // The three masks are not part of the 40 bytes, so the palette moves from 14 + 40 = 54 to 66.
    if (h.headerSize == 40 && h.compression == BitFields)
        paletteStart += 12;
    return in.seek(paletteStart);
}

bool validHeader(const BmpHeader& h) {
    // A height of 0 would make height - 1 wrap in the size checks. INT32_MIN has no positive
    // counterpart in 32 bits.
    if (h.planes != 1 || h.width <= 0 || h.height == 0 || h.height == INT32_MIN)
        return false;
    switch (h.compression) {
    case Rgb:
        return h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 16 ||
               h.bitCount == 24 || h.bitCount == 32;
    case Rle8:
        // Run-length data is accepted only bottom row first, the one order decodeRle writes.
        return h.bitCount == 8 && h.height > 0;
    case Rle4:
        return h.bitCount == 4 && h.height > 0;
    case BitFields:
        return h.bitCount == 16 || h.bitCount == 32;
    default:
        return false;
    }
}

std::vector<uint32_t> readPalette(ByteReader& in, const BmpHeader& h) {
    std::vector<uint32_t> palette;
    // Deeper pixels hold colours, not indexes. A palette stored with them can stay unread, because
    // the pixels are found through dataOffset.
    if (h.bitCount > 8)
        return palette;
    uint32_t count = h.paletteCount ? h.paletteCount : (1u << h.bitCount);
    if (count > 256)
        count = 256;
    bool core = h.headerSize == 12;
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        uint32_t b = in.u8(), g = in.u8(), r = in.u8();
        // Core-header entries are three bytes; later headers add a fourth, which is dropped here.
        if (!core)
            in.u8();
        palette.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
    palette.resize(256, 0xFF000000u); // indexes past the stored entries read as black
    return palette;
}

// The leftmost pixel lies in the highest bits. With 4 bits, x = 3 starts at bit 12: byte 1, shift
// 0, the low half. With 1 bit, x = 10 is byte 1, shift 5.
uint32_t readBits(std::span<const uint8_t> row, uint32_t x, uint32_t bits) {
    uint32_t bit = x * bits;
    uint32_t byte = row[bit / 8];
    uint32_t shift = 8 - bits - (bit % 8);
    return (byte >> shift) & ((1u << bits) - 1);
}

// Uncompressed rows must all be in the file; run-length data must at least be able to fill
// the picture (a two-byte run gives at most 255 pixels), before any pixel memory is taken.
bool dataFits(const ByteReader& in, const BmpHeader& h, uint32_t height) {
    uint64_t available = in.size() > h.dataOffset ? in.size() - h.dataOffset : 0;
    // For 100 x 100 pixels, 40 bytes pass (40 * 255 = 10200) and 39 do not (9945).
    if (h.compression == Rle8 || h.compression == Rle4)
        return uint64_t(h.width) * height <= available * 255;
    // Rows are padded to 4 bytes, but the last may lack its padding. Five 24-bit pixels take 15
    // bytes in a stride of 16, so three rows need 2 * 16 + 15 = 47 bytes.
    uint64_t stride = ((uint64_t(h.width) * h.bitCount + 31) / 32) * 4;
    uint64_t rowBytes = (uint64_t(h.width) * h.bitCount + 7) / 8;
    return stride * (height - 1) + rowBytes <= available;
}

bool decodeUncompressed(ByteReader& in, const BmpHeader& h, const std::vector<uint32_t>& palette,
                        Image& out) {
    uint64_t stride = ((uint64_t(h.width) * h.bitCount + 31) / 32) * 4;
    uint64_t rowBytes = (uint64_t(h.width) * h.bitCount + 7) / 8;
    uint32_t height = out.height;
    if (!in.seek(h.dataOffset) || stride * (height - 1) + rowBytes > in.remaining())
        return false;

    // Without bit fields, 16-bit pixels are read as five bits per colour, and 32-bit ones take
    // alpha from the top byte so that it can be examined after the loop.
    PixelMask mask;
    if (h.bitCount == 16 || h.bitCount == 32) {
        if (h.compression == BitFields)
            mask = PixelMask(h.masks[0], h.masks[1], h.masks[2], h.masks[3]);
        else if (h.bitCount == 16)
            mask = PixelMask(0x7C00, 0x03E0, 0x001F, 0);
        else
            mask = PixelMask(0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    }
    size_t start = in.position();
    for (uint32_t row = 0; row < height; ++row) {
        in.seek(start + stride * row);
        // The minimum lets the last row be read when the file ends before its padding.
        auto bytes = in.bytes(std::min<uint64_t>(stride, in.remaining()));
        // With a height of 3 stored bottom first, file row 0 goes to y = 2.
        uint32_t y = h.height > 0 ? height - 1 - row : row;
        for (uint32_t x = 0; x < out.width; ++x) {
            uint32_t colour;
            switch (h.bitCount) {
            case 24:
                colour =
                    0xFF000000u | bytes[x * 3 + 2] << 16 | bytes[x * 3 + 1] << 8 | bytes[x * 3];
                break;
            case 16:
                colour = mask.toArgb(bytes[x * 2] | bytes[x * 2 + 1] << 8);
                break;
            case 32:
                colour = mask.toArgb(uint32_t(bytes[x * 4]) | bytes[x * 4 + 1] << 8 |
                                     bytes[x * 4 + 2] << 16 | uint32_t(bytes[x * 4 + 3]) << 24);
                break;
            default:
                colour = palette[readBits(bytes, x, h.bitCount)];
            }
            out.at(x, y) = colour;
        }
    }
    // Files with bit fields state their own alpha mask and are left alone. Here a single non-zero
    // alpha is enough to keep all the alpha values as read.
    if (h.bitCount == 32 && h.compression == Rgb) {
        // Plain 32-bit bitmaps usually leave the fourth byte 0: then it is no alpha channel.
        bool anyAlpha = false;
        for (uint32_t p : out.pixels)
            anyAlpha |= (p >> 24) != 0;
        if (!anyAlpha)
            for (uint32_t& p : out.pixels)
                p |= 0xFF000000u;
    }
    return true;
}

// Run-length coded 8- or 4-bit rows, bottom row first; pixels never written stay index 0.
bool decodeRle(ByteReader& in, const BmpHeader& h, const std::vector<uint32_t>& palette,
               Image& out) {
    if (!in.seek(h.dataOffset))
        return false;
    // Entry 0 exists because readPalette fills 256 entries for the 4- and 8-bit depths that
    // run-length data may have.
    std::fill(out.pixels.begin(), out.pixels.end(), palette[0]);
    bool four = h.compression == Rle4;
    uint32_t x = 0, row = 0;
    // Pixels past the right edge are dropped, yet x still advances; a run does not wrap into the
    // next row.
    auto put = [&](uint32_t index) {
        if (x < out.width && row < out.height)
            out.at(x, out.height - 1 - row) = palette[index];
        ++x;
    };
    while (in.ok() && row < out.height) {
        uint8_t count = in.u8();
        uint8_t value = in.u8();
        if (!in.ok())
            return false;
        // A run repeats one byte. In 4-bit data its halves alternate, high first: count 5 with
        // 0x3A gives 3, A, 3, A, 3.
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i)
                put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            x += in.u8();
            row += in.u8();
        } else {
            // Values from 3 up announce that many literal pixels, padded to an even byte count.
            // Five 4-bit pixels take (5 + 1) / 2 = 3 bytes and one more to skip.
            uint32_t byteCount = four ? (value + 1) / 2 : value;
            auto run = in.bytes(byteCount);
            if (!in.ok())
                return false;
            for (uint32_t i = 0; i < value; ++i)
                put(four ? ((i & 1) ? run[i / 2] & 0x0F : run[i / 2] >> 4) : run[i]);
            if (byteCount & 1)
                in.skip(1);
        }
    }
    // Filling the last row is enough; the end marker may be missing then. Data that stops earlier
    // fails.
    return in.ok();
}

// Low byte first, whatever the machine's own order; bits above 16 are dropped.
void putU16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void putU32(Bytes& b, uint32_t v) {
    putU16(b, v & 0xFFFF);
    putU16(b, v >> 16);
}

} // namespace

bool decodeBmp(std::span<const uint8_t> file, Image& out) {
    // Emptied first and set only after a full decode, so a failure leaves an empty image, not a
    // partial one.
    out = Image();
    ByteReader in(file);
    BmpHeader h;
    if (!readHeader(in, h) || !validHeader(h))
        return false;
    // Widened before negating, so the sign change cannot overflow.
    uint32_t height = uint32_t(h.height > 0 ? h.height : -int64_t(h.height));
    if (!imageSizeAllowed(uint32_t(h.width), height))
        return false;
    auto palette = readPalette(in, h);
    // Must come before the Image is made: a short file with a huge claimed size is turned down
    // before its pixels are allocated.
    if (!in.ok() || !dataFits(in, h, height))
        return false;
    Image image(uint32_t(h.width), height);
    bool ok = (h.compression == Rle8 || h.compression == Rle4)
                  ? decodeRle(in, h, palette, image)
                  : decodeUncompressed(in, h, palette, image);
    if (ok)
        out = std::move(image);
    return ok;
}

Bytes encodeBmp(const Image& image, bool withAlpha) {
    uint32_t bytesPerPixel = withAlpha ? 4 : 3;
    // Rounds up to a multiple of 4: five pixels of 3 bytes make 15, stored as 16.
    uint32_t stride = (image.width * bytesPerPixel + 3) & ~3u;
    uint32_t dataSize = stride * image.height;
    Bytes b;
    b.reserve(54 + dataSize);
    b.push_back('B');
    b.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte info header; with no palette, the pixels
    // start right there.
    putU32(b, 54 + dataSize);
    putU32(b, 0);
    putU32(b, 54);
    putU32(b, 40);
    putU32(b, image.width);
    // Written as a positive height, so the loop below must store the bottom row first.
    putU32(b, image.height);
    putU16(b, 1);
    putU16(b, bytesPerPixel * 8);
    putU32(b, Rgb);
    putU32(b, dataSize);
    putU32(b, 2835); // 72 dots per inch
    putU32(b, 2835);
    putU32(b, 0);
    putU32(b, 0);
    for (uint32_t row = 0; row < image.height; ++row) {
        uint32_t y = image.height - 1 - row;
        for (uint32_t x = 0; x < image.width; ++x) {
            uint32_t p = image.at(x, y);
            b.push_back(uint8_t(p));
            b.push_back(uint8_t(p >> 8));
            b.push_back(uint8_t(p >> 16));
            // If alpha is 0 in the whole image, decodeBmp takes the channel as unused and reads
            // the picture back opaque.
            if (withAlpha)
                b.push_back(uint8_t(p >> 24));
        }
        b.resize(b.size() + (stride - image.width * bytesPerPixel), 0);
    }
    return b;
}

} // namespace d3dx
