#include "VertexLayout.h"

namespace d3d8gl {

bool DecodeFvf(DWORD fvf, VertexLayout& l) {
    l = VertexLayout{};
    l.fvf = fvf;
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == 0)
        return false;
    UINT offset = 0;
    if (position == D3DFVF_XYZRHW) {
        l.pretransformed = true;
        offset = 16;
    } else if (position == D3DFVF_XYZ) {
        offset = 12;
    } else {
        // XYZB1 .. XYZB5: blend weights follow the position; a last beta of packed indices
        // is no weight.
        UINT betas = (position - D3DFVF_XYZRHW) / 2;
        l.blendWeights = (fvf & D3DFVF_LASTBETA_UBYTE4) ? betas - 1 : betas;
        offset = 12 + 4 * betas;
    }
    if (fvf & D3DFVF_NORMAL) {
        l.hasNormal = true;
        l.normalOffset = offset;
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.hasDiffuse = true;
        l.diffuseOffset = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.hasSpecular = true;
        l.specularOffset = offset;
        offset += 4;
    }
    l.texSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (l.texSets > 8)
        l.texSets = 8;
    for (UINT set = 0; set < l.texSets; ++set) {
        static const UINT dims[4] = {2, 3, 4, 1};
        l.texDims[set] = dims[(fvf >> (16 + set * 2)) & 3];
        l.texOffset[set] = offset;
        offset += 4 * l.texDims[set];
    }
    l.size = offset;
    return true;
}

} // namespace d3d8gl
