/*
 * Checks the image codecs and filters purely in memory. BMP and DDS inputs are assembled byte by
 * byte: small builders write the headers, the tests supply the pixel data, and the decoded Image
 * is compared as 0xAARRGGBB values. Round trips cover encodeBmp and encodeDds, while
 * stb_image_write supplies the PNG, TGA and JPEG files. Malformed files must be refused, and a
 * refused BMP must also leave the output image empty.
 */
#include "Image.h"
#include "ImageFilter.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>

using namespace d3dx;

namespace {

// Appends numbers lowest byte first, as BMP and DDS store them, whatever the byte order of the
// machine: u16(0xF800) adds 0x00, then 0xF8. u8 keeps only the low eight bits, so u16 can pass its
// value on unmasked. Each call returns the writer, so fields chain in file order.
struct ByteWriter {
    Bytes b;
    ByteWriter& u8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    ByteWriter& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    ByteWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    ByteWriter& raw(std::initializer_list<uint8_t> bytes) {
        b.insert(b.end(), bytes);
        return *this;
    }
};

// A BMP with a 40-byte header; palette entries and pixel rows as given.
Bytes bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
          std::vector<uint32_t> palette, Bytes rows, std::vector<uint32_t> masks = {}) {
    ByteWriter w;
    // Pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes for
    // each mask and palette entry: four palette entries give 54 + 16 = 70.
    uint32_t offset = 14 + 40 + 4 * uint32_t(masks.size() + palette.size());
    w.raw({'B', 'M'}).u32(offset + uint32_t(rows.size())).u32(0).u32(offset);
    // A negative height, which marks top-down rows, survives the cast as two's complement: -2 is
    // stored as 0xFFFFFFFE.
    w.u32(40).u32(uint32_t(width)).u32(uint32_t(height)).u16(1).u16(bits).u32(compression);
    w.u32(uint32_t(rows.size())).u32(0).u32(0).u32(uint32_t(palette.size())).u32(0);
    for (uint32_t m : masks)
        w.u32(m);
    for (uint32_t p : palette)
        w.u32(p);
    // Rows are copied as given, so callers pad each uncompressed row to a multiple of four bytes.
    w.b.insert(w.b.end(), rows.begin(), rows.end());
    return w.b;
}

// Red grows with x, green with y and blue alternates, so swapped channels, rows or columns show
// up: (1, 0) is 0xFF2800FF. Nothing is clamped: from x = 7 or y = 9 the products exceed 255 and
// spill into the next channel, so keep pictures smaller than that.
Image checker(uint32_t width, uint32_t height) {
    Image image(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.at(x, y) = 0xFF000000u | (x * 40) << 16 | (y * 30) << 8 | ((x + y) & 1) * 255;
    return image;
}

// The stb writers may deliver a file in several pieces, so each piece is added at the end.
// `context` is the Bytes object passed next to the callback.
void appendToVector(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    auto* bytes = static_cast<uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

class BmpRoundTrip : public ::testing::TestWithParam<std::tuple<uint32_t, uint32_t, bool>> {};

TEST_P(BmpRoundTrip, WrittenPicturesReadBackUnchanged) {
    auto [width, height, alpha] = GetParam();
    Image image = checker(width, height);
    // Only a BMP written with alpha can carry a translucent pixel; without it the picture must
    // stay opaque to compare equal.
    if (alpha)
        image.at(0, 0) = 0x40123456;
    Image back;
    ImageFileFormat format;
    ASSERT_TRUE(decodeImage(encodeBmp(image, alpha), back, &format));
    EXPECT_EQ(format, ImageFileFormat::Bmp);
    EXPECT_EQ(back.width, width);
    EXPECT_EQ(back.height, height);
    EXPECT_EQ(back.pixels, image.pixels);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BmpRoundTrip,
                         ::testing::Values(std::tuple{1u, 1u, false}, std::tuple{3u, 2u, false},
                                           std::tuple{5u, 4u, true}, std::tuple{6u, 1u, false}));

TEST(BmpReader, PaletteFormatsInBothRowOrders) {
    std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // 8-bit, 3 x 2, bottom-up: the first stored row is the bottom one.
    Image image;
    // Each row holds three indexes and a padding byte. The stored row 1, 2, 3 is red, green, blue
    // and lands at y = 1. Palette entries have zero in their top byte, yet the pixels must come
    // out opaque.
    ASSERT_TRUE(decodeBmp(bmp(3, 2, 8, 0, palette, {1, 2, 3, 0, 0, 1, 2, 0}), image));
    EXPECT_EQ(image.at(0, 1), 0xFFFF0000u);
    EXPECT_EQ(image.at(2, 1), 0xFF0000FFu);
    EXPECT_EQ(image.at(0, 0), 0xFF000000u);
    EXPECT_EQ(image.at(2, 0), 0xFF00FF00u);
    // Top-down (negative height).
    ASSERT_TRUE(decodeBmp(bmp(3, -2, 8, 0, palette, {1, 2, 3, 0, 0, 1, 2, 0}), image));
    EXPECT_EQ(image.at(0, 0), 0xFFFF0000u);
    // 4-bit and 1-bit: high bits first.
    ASSERT_TRUE(decodeBmp(bmp(3, 1, 4, 0, palette, {0x12, 0x30, 0, 0}), image));
    // 0x12, 0x30 splits into the indexes 1, 2, 3; the last nibble is unused.
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}));
    ASSERT_TRUE(decodeBmp(bmp(3, 1, 1, 0, palette, {0xA0, 0, 0, 0}), image));
    // 0xA0 is 1010 0000 in binary, so the three pixels take the indexes 1, 0, 1.
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFF000000u, 0xFFFF0000u}));
    // An index past the stored palette reads as black instead of outside it.
    ASSERT_TRUE(decodeBmp(bmp(1, 1, 8, 0, palette, {200, 0, 0, 0}), image));
    EXPECT_EQ(image.at(0, 0), 0xFF000000u);
}

TEST(BmpReader, RunLengthAndBitFields) {
    std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00};
    // RLE8 4 x 2: run of 2 x index 1, absolute run (2, 1, 2) cut by the row, end of line,
    // a delta over one pixel, end of bitmap.
    Bytes rle = {2, 1, 0, 3, 2, 1, 2, 0, 0, 0, 0, 2, 1, 0, 1, 2, 0, 1};
    Image image;
    // (2, 1) puts index 1 at x = 0 and 1. (0, 3) announces the literal indexes 2, 1, 2, followed
    // by a zero that keeps the stream even; they go to x = 2 and 3, and the third falls off the
    // row. In the next row the delta moves one to the right, so (1, 2) puts index 2 at x = 1.
    ASSERT_TRUE(decodeBmp(bmp(4, 2, 8, 1, palette, rle), image));
    EXPECT_EQ(image.at(0, 1), 0xFFFF0000u);
    EXPECT_EQ(image.at(2, 1), 0xFF00FF00u);
    EXPECT_EQ(image.at(3, 1), 0xFFFF0000u);
    // The pixel the delta jumped over reads as index 0, opaque black.
    EXPECT_EQ(image.at(0, 0), 0xFF000000u);
    EXPECT_EQ(image.at(1, 0), 0xFF00FF00u);
    // 16-bit 5:6:5 through bit fields.
    ASSERT_TRUE(
        decodeBmp(bmp(2, 1, 16, 3, {}, {0x00, 0xF8, 0xE0, 0x07}, {0xF800, 0x07E0, 0x001F}), image));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u}));
}

TEST(BmpReader, RefusesMalformedFiles) {
    // Two pixels of three bytes make 6, padded to 8, so two rows take 16 bytes. Decoding this file
    // first shows that the base is valid and leaves `image` filled, so the first refusal in the
    // loop has something to empty.
    Bytes good = bmp(2, 2, 24, 0, {}, Bytes(16, 0x80));
    Image image;
    ASSERT_TRUE(decodeBmp(good, image));

    Bytes truncated(good.begin(), good.end() - 5);
    Bytes zeroWidth = bmp(0, 2, 24, 0, {}, Bytes(16));
    Bytes huge = bmp(100000, 100000, 24, 0, {}, Bytes(16));
    Bytes badBits = bmp(2, 2, 7, 0, {}, Bytes(16));
    Bytes offsetPastEnd = good;
    // Byte 10 is the low byte of the pixel data offset: 54 becomes 255, beyond the file's 70
    // bytes.
    offsetPastEnd[10] = 0xFF;
    Bytes rleTopDown = bmp(2, -2, 8, 1, {0}, {0, 1});
    // An absolute run that announces five indexes and holds one.
    Bytes rleTruncated = bmp(2, 2, 8, 1, {0}, {0, 5, 1});
    Bytes rleTooLittle = bmp(4000, 4000, 8, 1, {0}, {0, 1}); // refused before taking 64 MB
    for (const Bytes* bad : {&truncated, &zeroWidth, &huge, &badBits, &offsetPastEnd, &rleTopDown,
                             &rleTruncated, &rleTooLittle}) {
        EXPECT_FALSE(decodeBmp(*bad, image));
        EXPECT_TRUE(image.empty());
    }
    EXPECT_FALSE(decodeImage(Bytes{'B'}, image));
    EXPECT_FALSE(decodeImage(Bytes{}, image));
}

namespace {

Bytes ddsHeader(uint32_t width, uint32_t height, uint32_t pfFlags, uint32_t fourCC, uint32_t bits,
                std::array<uint32_t, 4> masks) {
    // Four bytes of magic and 31 fields of four bytes make 128. Height comes before width, and the
    // masks go in the order red, green, blue, alpha.
    ByteWriter w;
    w.raw({'D', 'D', 'S', ' '}).u32(124).u32(0x1007).u32(height).u32(width).u32(0).u32(0).u32(1);
    for (int i = 0; i < 11; ++i)
        w.u32(0);
    w.u32(32).u32(pfFlags).u32(fourCC).u32(bits);
    for (uint32_t m : masks)
        w.u32(m);
    for (int i = 0; i < 5; ++i)
        w.u32(0);
    return w.b;
}

constexpr uint32_t kDxt1 = 0x31545844, kDxt3 = 0x33545844, kDxt5 = 0x35545844;

} // namespace

TEST(DdsReader, WrittenLevelsReadBack) {
    Image image = checker(5, 3);
    image.at(1, 1) = 0x7F00FF00;
    Image back;
    ASSERT_TRUE(decodeImage(encodeDds(std::span(&image, 1)), back));
    EXPECT_EQ(back.pixels, image.pixels);
}

TEST(DdsReader, CompressedBlocks) {
    // DXT1: end points red and blue, c0 > c1 so four opaque colours; indexes 0,1,2,3 per row.
    Bytes dxt1 = ddsHeader(4, 4, 0x4, kDxt1, 0, {});
    ByteWriter block;
    // 0xE4 is 11 10 01 00 in binary and the lowest pair belongs to the leftmost texel. Index 2
    // mixes two thirds of the first end point with one third of the second: red 170 and blue 85,
    // or 0xFFAA0055.
    block.u16(0xF800).u16(0x001F).u32(0xE4E4E4E4);
    dxt1.insert(dxt1.end(), block.b.begin(), block.b.end());
    Image image;
    ASSERT_TRUE(decodeDds(dxt1, image));
    EXPECT_EQ(image.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image.at(1, 3), 0xFF0000FFu);
    EXPECT_EQ(image.at(2, 0), 0xFFAA0055u);
    // DXT1 with c0 <= c1: index 3 is transparent black.
    Bytes punch = ddsHeader(4, 4, 0x4, kDxt1, 0, {});
    ByteWriter block2;
    block2.u16(0x001F).u16(0xF800).u32(0xFFFFFFFF);
    punch.insert(punch.end(), block2.b.begin(), block2.b.end());
    ASSERT_TRUE(decodeDds(punch, image));
    EXPECT_EQ(image.at(3, 3), 0u);
    // DXT3: explicit 4-bit alpha; DXT5: interpolated alpha from two end points.
    Bytes dxt3 = ddsHeader(2, 2, 0x4, kDxt3, 0, {});
    ByteWriter b3;
    // Alpha nibbles run from the lowest up, four to a row: F, 8, 0, F for y = 0, then zeros. Each
    // is doubled to a byte, so 8 becomes 0x88. The picture is 2 x 2 but still takes a full 4 x 4
    // block, so the fourth nibble falls outside it.
    b3.u32(0x0000F08F).u32(0).u16(0xFFFF).u16(0xFFFF).u32(0);
    dxt3.insert(dxt3.end(), b3.b.begin(), b3.b.end());
    ASSERT_TRUE(decodeDds(dxt3, image));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(image.at(1, 0), 0x88FFFFFFu);
    EXPECT_EQ(image.at(0, 1), 0x00FFFFFFu);
    Bytes dxt5 = ddsHeader(4, 4, 0x4, kDxt5, 0, {});
    ByteWriter b5;
    b5.u8(255).u8(0).u8(0x08).u8(0).u8(0).u8(0).u8(0).u8(0); // texel 1 gets index 1 (= 0)
    b5.u16(0xFFFF).u16(0xFFFF).u32(0);
    dxt5.insert(dxt5.end(), b5.b.begin(), b5.b.end());
    ASSERT_TRUE(decodeDds(dxt5, image));
    EXPECT_EQ(image.at(0, 0) >> 24, 255u);
    EXPECT_EQ(image.at(1, 0) >> 24, 0u);
}

TEST(DdsReader, MaskedFormatsAndBadFiles) {
    Bytes r5g6b5 = ddsHeader(1, 1, 0x40, 0, 16, {0xF800, 0x07E0, 0x001F, 0});
    r5g6b5.insert(r5g6b5.end(), {0xE0, 0x07});
    Image image;
    ASSERT_TRUE(decodeDds(r5g6b5, image));
    EXPECT_EQ(image.at(0, 0), 0xFF00FF00u);
    Bytes a4r4g4b4 = ddsHeader(1, 1, 0x41, 0, 16, {0x0F00, 0x00F0, 0x000F, 0xF000});
    // Reads as 0x800F: alpha 8, red 0, green 0 and blue 15, widened to 0x88, 0, 0 and 0xFF.
    a4r4g4b4.insert(a4r4g4b4.end(), {0x0F, 0x80});
    ASSERT_TRUE(decodeDds(a4r4g4b4, image));
    EXPECT_EQ(image.at(0, 0), 0x880000FFu);

    Bytes truncated(r5g6b5.begin(), r5g6b5.end() - 1);
    // The 16 added bytes are a full block of the larger DXT kinds, so the file is refused for its
    // code and not for its length. `oddBits` gets extra bytes to the same end.
    Bytes unknownFourCC = ddsHeader(4, 4, 0x4, 0x12345678, 0, {});
    unknownFourCC.resize(unknownFourCC.size() + 16);
    // 64 x 64 in DXT1 needs 16 x 16 blocks of 8 bytes, 2048 in all, and none follows the header.
    Bytes missingBlocks = ddsHeader(64, 64, 0x4, kDxt1, 0, {});
    Bytes oddBits = ddsHeader(1, 1, 0x40, 0, 12, {0xF00, 0xF0, 0xF, 0});
    oddBits.resize(oddBits.size() + 4);
    for (const Bytes* bad : {&truncated, &unknownFourCC, &missingBlocks, &oddBits})
        EXPECT_FALSE(decodeDds(*bad, image));
}

TEST(StbReaders, PngAndTgaThroughTheSignature) {
    Image source = checker(3, 2);
    std::vector<uint8_t> rgba;
    for (uint32_t p : source.pixels)
        rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    Bytes png, tga;
    ASSERT_TRUE(stbi_write_png_to_func(appendToVector, &png, 3, 2, 4, rgba.data(), 12));
    ASSERT_TRUE(stbi_write_tga_to_func(appendToVector, &tga, 3, 2, 4, rgba.data()));
    for (auto [bytes, expected] :
         {std::pair{&png, ImageFileFormat::Png}, {&tga, ImageFileFormat::Tga}}) {
        Image image;
        ImageFileFormat format;
        ASSERT_TRUE(decodeImage(*bytes, image, &format));
        EXPECT_EQ(format, expected);
        EXPECT_EQ(image.pixels, source.pixels);
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(probeImage(*bytes, w, h, format));
        EXPECT_EQ(w, 3u);
        EXPECT_EQ(h, 2u);
    }
    Bytes hugePng = png;
    // The signature takes eight bytes, the chunk length and chunk name four each, so byte 16 is
    // the highest byte of the width: 3 becomes 0x7F000003.
    hugePng[16] = 0x7F; // width far past the allowed size
    Image image;
    EXPECT_FALSE(decodeImage(hugePng, image));
}

TEST(StbReaders, JpegDecodesOpaqueWithinItsLoss) {
    std::vector<uint8_t> rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 100;
        rgb[i + 2] = 50;
    }
    Bytes jpg;
    ASSERT_TRUE(stbi_write_jpg_to_func(appendToVector, &jpg, 16, 16, 3, rgb.data(), 95));
    Image image;
    ImageFileFormat format;
    ASSERT_TRUE(decodeImage(jpg, image, &format));
    EXPECT_EQ(format, ImageFileFormat::Jpg);
    EXPECT_EQ(image.width, 16u);
    uint32_t p = image.at(8, 8);
    // JPEG stores no alpha, so the decoder has to supply 255.
    EXPECT_EQ(p >> 24, 255u);
    EXPECT_NEAR(double((p >> 16) & 255), 200, 6);
    EXPECT_NEAR(double((p >> 8) & 255), 100, 6);
    EXPECT_NEAR(double(p & 255), 50, 6);
    jpg.resize(jpg.size() / 3); // cut short: refused or decoded, never read past the end
    decodeImage(jpg, image);
}

TEST(ImageFilters, ResizeColourKeyAndMips) {
    Image source(2, 2);
    source.pixels = {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u};
    Image point = resize(source, 4, 4, Filter::Point);
    EXPECT_EQ(point.at(0, 0), 0xFF000000u);
    EXPECT_EQ(point.at(1, 1), 0xFF000000u);
    EXPECT_EQ(point.at(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(point.at(3, 3), 0xFF000000u);
    Image linear = resize(source, 1, 1, Filter::Linear);
    // Two black and two white pixels average 127.5; the tolerance accepts rounding either way.
    EXPECT_NEAR(double(linear.at(0, 0) & 0xFF), 127.5, 1.0);
    // Without a filter, pixels are copied where the sizes overlap. The third column has no source
    // and stays 0.
    Image none = resize(source, 3, 1, Filter::None);
    EXPECT_EQ(none.pixels, (std::vector<uint32_t>{0xFF000000u, 0xFFFFFFFFu, 0u}));

    Image keyed = source;
    applyColorKey(keyed, 0xFFFFFFFFu);
    EXPECT_EQ(keyed.pixels, (std::vector<uint32_t>{0xFF000000u, 0u, 0u, 0xFF000000u}));

    Image odd(5, 3, 0xFF204060u);
    // Halving rounds down, 5 x 3 to 2 x 1, but not below 1, so the 1 x 1 picture further down
    // keeps its size and pixel.
    Image half = halve(odd);
    EXPECT_EQ(half.width, 2u);
    EXPECT_EQ(half.height, 1u);
    EXPECT_EQ(half.at(1, 0), 0xFF204060u);
    EXPECT_EQ(halve(Image(1, 1, 7)).pixels, (std::vector<uint32_t>{7}));
    EXPECT_EQ(filterKind(kFilterDefault), Filter::Box);
    // The bits above the filter kind are ignored: the low part, 2, selects Point.
    EXPECT_EQ(filterKind(0x00010002), Filter::Point);
}
