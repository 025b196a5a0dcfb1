// Where each part of a vertex lies, decoded from a flexible vertex format code.
#pragma once

#include "D3D8Types.h"

namespace d3d8gl {

struct VertexLayout {
    DWORD fvf = 0;
    UINT size = 0;
    bool pretransformed = false; // XYZRHW: screen positions
    UINT blendWeights = 0;       // XYZB1 .. XYZB5: weights after the position
    bool hasNormal = false;
    bool hasDiffuse = false;
    bool hasSpecular = false;
    UINT normalOffset = 0;
    UINT diffuseOffset = 0;
    UINT specularOffset = 0;
    UINT texSets = 0;
    UINT texOffset[8] = {};
    UINT texDims[8] = {};
};

// False for a code without a position.
bool DecodeFvf(DWORD fvf, VertexLayout& layout);

} // namespace d3d8gl
