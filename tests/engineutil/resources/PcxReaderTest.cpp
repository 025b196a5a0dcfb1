#include "resources/PcxReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An 8-bit PCX: header, the given data, and a palette where entry n is (n, 255 - n, 7).
std::vector<uint8_t> pcx(int width, int height, int bytesPerLine, std::vector<uint8_t> data,
                         uint8_t bits = 8, uint8_t planes = 1) {
    std::vector<uint8_t> file(128, 0);
    file.reserve(128 + data.size() + 3 * 256);
    file[0] = 0x0A;
    file[1] = 5;
    file[2] = 1;
    file[3] = bits;
    auto put16 = [&](size_t at, int v) {
        file[at] = uint8_t(v);
        file[at + 1] = uint8_t(v >> 8);
    };
    put16(4, 10);
    put16(6, 20);
    put16(8, 10 + width - 1);
    put16(10, 20 + height - 1);
    file[65] = planes;
    put16(66, bytesPerLine);
    file.insert(file.end(), data.begin(), data.end());
    for (int n = 0; n < 256; ++n) {
        file.push_back(uint8_t(n));
        file.push_back(uint8_t(255 - n));
        file.push_back(7);
    }
    return file;
}

uint32_t colour(int index) {
    return 0xFF000000u | uint32_t(index) << 16 | uint32_t(255 - index) << 8 | 7;
}

} // namespace

TEST(PcxReader, RowsRunsAndTheLastRowAndColumn) {
    // 3 x 2 picture, 4 bytes per line: row 0 = 1 2 3 (pad 9), row 1 = a run of four 5s.
    d3dx::Image image;
    ASSERT_TRUE(qx::DecodePcx(pcx(3, 2, 4, {1, 2, 3, 9, 0xC4, 5}), image));
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    EXPECT_EQ(image.at(0, 0), colour(1));
    EXPECT_EQ(image.at(2, 0), colour(3));
    EXPECT_EQ(image.at(0, 1), colour(5));
    EXPECT_EQ(image.at(2, 1), colour(5));
    // 192 itself is one pixel, not a run.
    ASSERT_TRUE(qx::DecodePcx(pcx(1, 1, 1, {192}), image));
    EXPECT_EQ(image.at(0, 0), colour(192));
    // A run may carry on into the next row.
    ASSERT_TRUE(qx::DecodePcx(pcx(2, 2, 2, {0xC3, 8, 4}), image));
    EXPECT_EQ(image.at(0, 1), colour(8));
    EXPECT_EQ(image.at(1, 1), colour(4));
}

TEST(PcxReader, RefusesBadFiles) {
    d3dx::Image image;
    std::vector<std::vector<uint8_t>> bad = {
        pcx(3, 2, 4, {1, 2, 3, 9, 0xC4, 5}, 4),           // 4 bits per pixel
        pcx(3, 2, 4, {1, 2, 3, 9, 0xC4, 5}, 8, 3),        // three planes
        pcx(5, 1, 4, {1, 2, 3, 4, 5}),                    // wider than a line
        pcx(0, 1, 4, {1, 2, 3, 4}),                       // no width
        pcx(3, 2, 4, {1, 2, 3}),                          // data runs short
        pcx(2, 1, 2, {0xC5}),                             // run without its value
        std::vector<uint8_t>(qx::kPcxMinimumSize - 1, 0), // under the minimum size
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(qx::DecodePcx(bad[i], image)) << i;
        EXPECT_TRUE(image.empty());
    }
}
