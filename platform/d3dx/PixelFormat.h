#pragma once

// Moving pictures between 0xAARRGGBB images and the bytes of a Direct3D pixel format.
#include "D3D8.h"
#include "Image.h"

namespace d3dx {

// Formats the converters below read and write.
bool canConvert(D3DFORMAT format);
bool hasAlpha(D3DFORMAT format);
bool isBlockCompressed(D3DFORMAT format);
// Bytes of one row of width pixels (of 4-pixel block rows for the DXT formats).
uint64_t rowBytes(D3DFORMAT format, uint32_t width);

// Reads width x height pixels from rows pitch bytes apart.
bool readPixels(const uint8_t* source, int pitch, D3DFORMAT format, uint32_t width, uint32_t height,
                Image& out);
// Writes the whole image into rows pitch bytes apart.
bool writePixels(const Image& image, D3DFORMAT format, uint8_t* destination, int pitch);

} // namespace d3dx
