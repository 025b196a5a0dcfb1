/*
 * Turns a vertex format code into byte offsets by adding up part sizes in the fixed order Direct3D
 * stores them; the running stride before a part is added is that part's offset. Position, normal
 * and one two-float texture set give Normal 12, TexOffset[0] 24 and Stride 32.
 */
#pragma once

// Where each part of a vertex lies in a flexible-vertex-format vertex.
#include "D3D8.h"

namespace d3dx {

struct FvfLayout {
    UINT Stride = 0;
    UINT Weights = 0;       // blend weights after the position
    int Normal = -1;        // byte offsets, -1 when absent
    int Diffuse = -1;
    int Specular = -1;
    UINT TexSets = 0;
    // Entries from TexSets onwards stay 0, so test TexSets rather than the offset.
    int TexOffset[8] = {};
    UINT TexFloats[8] = {}; // 1 to 4 floats per set
};

inline FvfLayout LayoutOf(DWORD fvf) {
    FvfLayout l;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: l.Stride = 12; break;
    case D3DFVF_XYZRHW: l.Stride = 16; break;
    case D3DFVF_XYZB1: l.Stride = 16; l.Weights = 1; break;
    case D3DFVF_XYZB2: l.Stride = 20; l.Weights = 2; break;
    case D3DFVF_XYZB3: l.Stride = 24; l.Weights = 3; break;
    case D3DFVF_XYZB4: l.Stride = 28; l.Weights = 4; break;
    case D3DFVF_XYZB5: l.Stride = 32; l.Weights = 5; break;
    default: break;
    }
    if (fvf & D3DFVF_NORMAL) {
        l.Normal = int(l.Stride);
        l.Stride += 12;
    }
    // Point size has no recorded offset but still pushes later parts along by 4.
    if (fvf & D3DFVF_PSIZE)
        l.Stride += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.Diffuse = int(l.Stride);
        l.Stride += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.Specular = int(l.Stride);
        l.Stride += 4;
    }
    // The cap keeps the loop inside the eight-entry arrays.
    l.TexSets = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (UINT i = 0; i < l.TexSets; ++i) {
        // Each set has a two-bit size code from bit 16 up; code 0 means two floats and code 3
        // means one.
        static constexpr UINT kFloats[4] = {2, 3, 4, 1};
        l.TexOffset[i] = int(l.Stride);
        l.TexFloats[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
        l.Stride += 4 * l.TexFloats[i];
    }
    return l;
}

} // namespace d3dx
