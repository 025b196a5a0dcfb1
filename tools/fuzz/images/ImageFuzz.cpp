// The picture-loading path of textures (BMP, DDS, TGA, PNG, JPEG) on arbitrary bytes, and the
// pixel-format readers on the same bytes as raw texels.
#include "Image.h"
#include "PixelFormat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    d3dx::Image image;
    d3dx::ImageFileFormat format;
    if (d3dx::decodeImage({data, size}, image, &format) &&
        image.pixels.size() != size_t(image.width) * image.height)
        __builtin_trap();
    uint32_t width = 0, height = 0;
    d3dx::probeImage({data, size}, width, height, format);

    // Raw texels: a 4-texel-wide picture of as many rows as the bytes fill, in each format.
    for (D3DFORMAT f : {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT5, D3DFMT_A8L8}) {
        uint64_t row = d3dx::rowBytes(f, 4);
        uint32_t rows = uint32_t(size / row) * (d3dx::isBlockCompressed(f) ? 4 : 1);
        if (rows > 0 && rows < 4096)
            d3dx::readPixels(data, int(row), f, 4, rows, image);
    }
    return 0;
}
