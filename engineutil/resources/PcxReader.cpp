#include "PcxReader.h"

#include "ByteReader.h"

#include <vector>

namespace qx {
namespace {

struct PcxHeader {
    uint8_t bitsPerPixel = 0;
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint8_t planes = 0;
    uint16_t bytesPerLine = 0;
};

PcxHeader readHeader(d3dx::ByteReader& in) {
    PcxHeader h;
    in.seek(3);
    h.bitsPerPixel = in.u8();
    h.xMin = in.i16();
    h.yMin = in.i16();
    h.xMax = in.i16();
    h.yMax = in.i16();
    in.seek(65);
    h.planes = in.u8();
    h.bytesPerLine = in.u16();
    return h;
}

} // namespace

bool DecodePcx(std::span<const uint8_t> file, d3dx::Image& out) {
    out = d3dx::Image();
    if (file.size() < kPcxMinimumSize)
        return false;
    d3dx::ByteReader in(file);
    PcxHeader h = readHeader(in);
    int32_t width = int32_t(h.xMax) - h.xMin + 1;
    int32_t height = int32_t(h.yMax) - h.yMin + 1;
    if (!in.ok() || h.bitsPerPixel != 8 || h.planes != 1 || width < 1 || height < 1 ||
        width > h.bytesPerLine || !d3dx::imageSizeAllowed(uint32_t(width), uint32_t(height)))
        return false;

    // Runs may carry on into the next row; the data ends where the palette begins.
    d3dx::ByteReader data(file.first(file.size() - 768));
    data.seek(128);
    const size_t total = size_t(h.bytesPerLine) * size_t(height);
    if (total > (file.size() - kPcxMinimumSize) * 63) // a two-byte run gives at most 63
        return false;
    std::vector<uint8_t> indexes(total);
    size_t written = 0;
    while (written < total) {
        uint8_t byte = data.u8();
        size_t count = 1;
        if (byte > 192) {
            count = byte - 192;
            byte = data.u8();
        }
        if (!data.ok())
            return false;
        count = std::min(count, total - written);
        std::fill_n(indexes.begin() + std::ptrdiff_t(written), count, byte);
        written += count;
    }

    d3dx::ByteReader colours(file.last(768));
    uint32_t palette[256];
    for (uint32_t& entry : palette) {
        uint32_t red = colours.u8(), green = colours.u8(), blue = colours.u8();
        entry = 0xFF000000u | red << 16 | green << 8 | blue;
    }
    d3dx::Image image{uint32_t(width), uint32_t(height)};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.at(uint32_t(x), uint32_t(y)) =
                palette[indexes[size_t(y) * h.bytesPerLine + size_t(x)]];
    out = std::move(image);
    return true;
}

} // namespace qx
