#pragma once

// Tangent frames per vertex from triangles' texture coordinates (TangentFrames.cpp), shared
// by the text maps and the bump-map tool, which differ only in their vertex records and in
// how small a texture-space determinant they still trust.
#include "D3DXMath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx {

struct TangentFrameVertex {
    D3DXVECTOR3 Position;
    float U, V;
    D3DXVECTOR3 Normal;
    D3DXVECTOR3 Tangent{0, 0, 0};
    D3DXVECTOR3 Binormal{0, 0, 0};
    D3DXVECTOR3 Cross{0, 0, 0}; // tangent x binormal, on the normal's side
};

// Adds every triangle's texture-space gradients to its corners, per axis, where the
// triangle's determinant for that axis exceeds its threshold; then normalises the frames.
// Every index must be below vertices.size().
void ComputeTangentFrames(std::vector<TangentFrameVertex>& vertices, const uint16_t* indices,
                          size_t triangleCount, const float (&threshold)[3]);

} // namespace qx
