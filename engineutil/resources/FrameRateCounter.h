#pragma once

// The frame-rate counter: a 256 x 16 glyph picture of the digits and F, P, S that the library
// draws itself, and the routine that writes the rate in the screen's top-left corner.
//   FrameRateCounter.cpp  the export and the counter's device objects
#include "device/Export.h"

#include "D3D8.h"

#include <cstdint>

QX_EXPORT int32_t TextureFactory_WriteFrameRate(int32_t framesPerSecond);

namespace qx {

// One glyph of the counter's picture: its texture rectangle and width in pixels.
struct FrameRateGlyph {
    float U1, V1, U2, V2;
    int32_t Width;
};

struct FrameRateCounter {
    IDirect3DTexture8* Texture = nullptr;
    IDirect3DVertexBuffer8* Buffer = nullptr;
    FrameRateGlyph Glyphs[13]{}; // 0-9, F, P, S
    int32_t LastDrawn = 0;
    int32_t GlyphCount = 0; // glyphs in the buffer
};
extern FrameRateCounter TheFrameRateCounter;

// Device creation: the glyph texture, its rectangles and the vertex buffer. False on failure.
bool BuildFrameRateCounter();
// ShutDownDevice: texture and buffer go.
void ReleaseFrameRateCounter();
// Around a device reset: the vertex buffer lives in the default pool. Making it again is
// refused only when it cannot be made; a counter never built needs none.
void ReleaseFrameRateBuffer();
bool CreateFrameRateBuffer();

// The counter's 256 x 16 picture: white glyphs on opaque black, 0xAARRGGBB, rows from the top.
void DrawFrameRateGlyphs(uint32_t (&pixels)[16][256]);

} // namespace qx
