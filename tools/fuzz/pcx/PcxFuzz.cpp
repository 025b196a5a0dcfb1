// The PCX reader of the texture table on arbitrary bytes.
#include "resources/PcxReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    d3dx::Image image;
    if (qx::DecodePcx({data, size}, image) &&
        image.pixels.size() != size_t(image.width) * image.height)
        __builtin_trap();
    return 0;
}
