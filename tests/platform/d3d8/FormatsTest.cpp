// Pixel layouts of the colour formats, as loaders write them and the device reads them.
#include "Formats.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks colour conversion in both directions and the size arithmetic of pixel and block formats.
// Each row's raw bytes go through ToArgb and must give its argb; that result then goes back
// through FromArgb and must give the same bytes. A row must survive the round trip exactly, so the
// unused X bits in raw are zero, as FromArgb has to write them.
struct PixelCase {
    D3DFORMAT format;
    uint32_t raw;  // the pixel's bytes, little-endian
    uint32_t argb; // what it means
};

// GoogleTest finds this by argument-dependent lookup, so it stays in PixelCase's namespace. Hex is
// sticky on a stream, hence the return to dec.
void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << "format " << c.format << " pixel 0x" << std::hex << c.raw << std::dec;
}

class PixelLayout : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelLayout, ReadsAndWritesTheSameBits) {
    const PixelCase& c = GetParam();
    UINT bytes = d3d8gl::DescribeFormat(c.format).bytesPerPixel;
    uint8_t raw[4] = {};
    // Takes the low bytes first, which relies on a little-endian host: 0xF800 in a two-byte format
    // becomes 00 F8.
    std::memcpy(raw, &c.raw, bytes);
    uint32_t argb = 0;
    d3d8gl::ToArgb(c.format, raw, &argb, 1);
    EXPECT_EQ(argb, c.argb) << std::hex << c.format;
    uint8_t back[4] = {};
    d3d8gl::FromArgb(c.format, &argb, back, 1);
    EXPECT_EQ(std::memcmp(back, raw, bytes), 0);
}

// Narrow channels must widen to the full range: in A4R4G4B4, 0x8F00 has alpha 8, which becomes
// 0x88, and red F, which becomes 0xFF.
INSTANTIATE_TEST_SUITE_P(ColourFormats, PixelLayout,
                         ::testing::Values(PixelCase{D3DFMT_A8R8G8B8, 0x80FF4000, 0x80FF4000},
                                           PixelCase{D3DFMT_X8R8G8B8, 0x0012AB34, 0xFF12AB34},
                                           PixelCase{D3DFMT_R5G6B5, 0xF800, 0xFFFF0000},
                                           PixelCase{D3DFMT_R5G6B5, 0x07E0, 0xFF00FF00},
                                           PixelCase{D3DFMT_R5G6B5, 0x001F, 0xFF0000FF},
                                           PixelCase{D3DFMT_X1R5G5B5, 0x7C00, 0xFFFF0000},
                                           PixelCase{D3DFMT_A1R5G5B5, 0x83E0, 0xFF00FF00},
                                           PixelCase{D3DFMT_A1R5G5B5, 0x001F, 0x000000FF},
                                           PixelCase{D3DFMT_A4R4G4B4, 0x8F00, 0x88FF0000},
                                           PixelCase{D3DFMT_A4R4G4B4, 0xF00F, 0xFF0000FF},
                                           PixelCase{D3DFMT_A8, 0x7F, 0x7F000000},
                                           PixelCase{D3DFMT_L8, 0x40, 0xFF404040},
                                           PixelCase{D3DFMT_A8L8, 0x80FF, 0x80FFFFFF}));

TEST(FormatSizes, BlocksAndPixels) {
    // Five pixels round up to two 4-pixel blocks of 8 bytes each.
    EXPECT_EQ(d3d8gl::RowPitch(D3DFMT_DXT1, 5), 16u);
    EXPECT_EQ(d3d8gl::RowCount(D3DFMT_DXT1, 5), 2u);
    EXPECT_EQ(d3d8gl::SurfaceSize(D3DFMT_DXT5, 8, 8), 64u);
    // Rows are packed: 3 pixels of 2 bytes over 2 rows make 12, where padding to four bytes would
    // make 16.
    EXPECT_EQ(d3d8gl::SurfaceSize(D3DFMT_R5G6B5, 3, 2), 12u);
    EXPECT_TRUE(d3d8gl::IsDepthFormat(D3DFMT_D24S8));
    EXPECT_TRUE(d3d8gl::DescribeFormat(D3DFMT_D15S1).stencil);
    EXPECT_FALSE(d3d8gl::DescribeFormat(D3DFMT_D24X8).stencil);
    EXPECT_FALSE(d3d8gl::IsTextureFormat(D3DFMT_P8));
    EXPECT_FALSE(d3d8gl::IsRenderTargetFormat(D3DFMT_DXT1));
}

} // namespace
