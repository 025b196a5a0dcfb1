#pragma once

// The screen-space vertex of 2D drawing, texture-font text and the frame-rate counter:
// position with reciprocal w, diffuse colour, one texture coordinate.
#include "D3D8.h"

#include <cstdint>

struct Screen2DVertex {
    float X, Y, Z, Rhw;
    uint32_t Colour;
    float U, V;
};
static_assert(sizeof(Screen2DVertex) == 28, "the 2D vertex crosses the boundary at 28 bytes");

constexpr DWORD kScreen2DFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
