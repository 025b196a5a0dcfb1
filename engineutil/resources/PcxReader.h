#pragma once

// 8-bit ZSoft PCX pictures: run-length coded indexes and the 256-colour palette at the end.
#include "Image.h"

#include <span>

namespace qx {

// Header 128 bytes, data, palette 768 bytes: anything shorter is no picture.
constexpr size_t kPcxMinimumSize = 128 + 768;

// Decodes to opaque 0xFFRRGGBB pixels; false for a bad header or data that runs short.
bool DecodePcx(std::span<const uint8_t> file, d3dx::Image& out);

} // namespace qx
