#pragma once

#include "Image.h"

namespace d3dx {

// Filters by their D3DX_FILTER numbers (low byte of a filter argument).
enum class Filter : uint32_t { None = 1, Point = 2, Linear = 3, Triangle = 4, Box = 5 };
// Default filter and mip filter of the D3DX calls that take one.
constexpr uint32_t kFilterDefault = 0xFFFFFFFF;
// The low byte of a D3DX filter argument, with "default" and unknown values mapped to box.
Filter filterKind(uint32_t filterArgument);

// Scales to width x height: None copies into the top-left corner (the rest transparent
// black), Point takes the nearest pixel, the others interpolate between neighbours.
Image resize(const Image& source, uint32_t width, uint32_t height, Filter filter);

// Every pixel equal to the key (all 32 bits) becomes transparent black; key 0 does nothing.
void applyColorKey(Image& image, uint32_t key);

// Next smaller mip level: half of each side (at least 1), 2 x 2 box average.
Image halve(const Image& source);

} // namespace d3dx
