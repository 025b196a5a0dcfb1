#pragma once

#include <cstdint>

namespace qx {

// Splits 0xAARRGGBB into red, green and blue in 0..1; alpha is always 1. Returns 1.
int32_t UnpackColor(uint32_t colour, float& red, float& green, float& blue, float& alpha);

} // namespace qx
