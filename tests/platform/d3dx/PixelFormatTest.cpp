#include "PixelFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace d3dx;

namespace {

struct FormatCase {
    D3DFORMAT format;
    int tolerance; // per channel, after the trip through the format
    bool keepsAlpha;
    bool grey;
};

// By its fields: printed as bytes, the padding after the flags would be read unset.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << "format " << c.format << " tolerance " << c.tolerance;
}

class PixelFormatRoundTrip : public ::testing::TestWithParam<FormatCase> {};

Image sample(bool grey) {
    Image image(8, 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            uint32_t r = x * 32, g = grey ? r : y * 32, b = grey ? r : 255 - x * 32;
            image.at(x, y) = (x < 4 ? 0xFFu : 0x40u) << 24 | r << 16 | g << 8 | b;
        }
    return image;
}

} // namespace

TEST_P(PixelFormatRoundTrip, PixelsComeBackWithinTheFormatsPrecision) {
    const FormatCase& c = GetParam();
    Image image = sample(c.grey);
    int pitch = int(rowBytes(c.format, image.width)) + 4; // rows need not be packed
    std::vector<uint8_t> memory(size_t(pitch) * image.height);
    ASSERT_TRUE(writePixels(image, c.format, memory.data(), pitch));
    Image back;
    ASSERT_TRUE(readPixels(memory.data(), pitch, c.format, image.width, image.height, back));
    ASSERT_EQ(back.pixels.size(), image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            ASSERT_LE(std::abs(int((back.pixels[i] >> shift) & 255) -
                               int((image.pixels[i] >> shift) & 255)),
                      c.tolerance)
                << "pixel " << i << " shift " << shift;
    EXPECT_EQ(back.pixels[0] >> 24, 255u);
    EXPECT_EQ((back.pixels[7] >> 24) < 128, c.keepsAlpha) << std::hex << back.pixels[7];
    EXPECT_EQ(hasAlpha(c.format), c.keepsAlpha || c.format == D3DFMT_DXT1);
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelFormatRoundTrip,
                         ::testing::Values(FormatCase{D3DFMT_A8R8G8B8, 0, true, false},
                                           FormatCase{D3DFMT_X8R8G8B8, 0, false, false},
                                           FormatCase{D3DFMT_R8G8B8, 0, false, false},
                                           FormatCase{D3DFMT_R5G6B5, 4, false, false},
                                           FormatCase{D3DFMT_X1R5G5B5, 4, false, false},
                                           FormatCase{D3DFMT_A1R5G5B5, 4, true, false},
                                           FormatCase{D3DFMT_A4R4G4B4, 9, true, false},
                                           FormatCase{D3DFMT_L8, 1, false, true},
                                           FormatCase{D3DFMT_A8L8, 1, true, true},
                                           FormatCase{D3DFMT_DXT3, 64, true, false},
                                           FormatCase{D3DFMT_DXT5, 64, true, false}));

TEST(PixelFormat, RefusesFormatsItCannotConvert) {
    Image image(4, 4);
    std::vector<uint8_t> memory(64);
    EXPECT_FALSE(canConvert(D3DFMT_P8));
    EXPECT_FALSE(writePixels(image, D3DFMT_P8, memory.data(), 16));
    EXPECT_FALSE(readPixels(memory.data(), 16, D3DFMT_D24S8, 4, 4, image));
    EXPECT_FALSE(readPixels(nullptr, 16, D3DFMT_A8R8G8B8, 4, 4, image));
    EXPECT_EQ(rowBytes(D3DFMT_DXT1, 5), 16u);
    EXPECT_EQ(rowBytes(D3DFMT_DXT5, 4), 16u);
}
