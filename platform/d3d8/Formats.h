// What the layer knows of each surface format: its size in memory, how OpenGL stores it, and the
// conversion of its pixels to and from 32-bit A8R8G8B8.
#pragma once

#include "D3D8Types.h"

#include <GL/gl.h>

#include <cstdint>

namespace d3d8gl {

struct FormatInfo {
    bool known = false;
    UINT bytesPerPixel = 0; // 0 for block-compressed formats
    UINT blockBytes = 0;    // bytes per 4 x 4 block of a compressed format
    bool depth = false;
    bool stencil = false;
    bool alpha = false;
    GLenum glInternal = 0; // storage of a sampled texture
    GLenum glFormat = 0;
    GLenum glType = 0;
};

FormatInfo DescribeFormat(D3DFORMAT format);

bool IsTextureFormat(D3DFORMAT format);
bool IsRenderTargetFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
bool IsCompressed(D3DFORMAT format);

// Bytes of one row (of blocks, for compressed formats) and the number of such rows.
UINT RowPitch(D3DFORMAT format, UINT width);
UINT RowCount(D3DFORMAT format, UINT height);
UINT SurfaceSize(D3DFORMAT format, UINT width, UINT height);

// Pixel conversion of uncompressed colour formats; false for formats it cannot convert.
bool CanConvert(D3DFORMAT format);
void ToArgb(D3DFORMAT format, const uint8_t* src, uint32_t* dst, UINT count);
void FromArgb(D3DFORMAT format, const uint32_t* src, uint8_t* dst, UINT count);

} // namespace d3d8gl
