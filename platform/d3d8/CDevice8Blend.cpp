// Fixed-function vertex blending. GL's compatibility pipeline has no blend matrices, so the
// layer blends positions and normals into world space itself and lets GL draw them with an
// identity world: lighting, fog and texture generation then see what Direct3D's would.
#include "CDevice8.h"
#include "VertexLayout.h"

#include <algorithm>
#include <cstring>

namespace d3d8gl {
namespace {

// The inverse transpose of a matrix's upper 3 x 3, as Direct3D moves normals; a singular one
// moves them by the matrix itself.
void NormalMatrix(const D3DMATRIX& m, float out[3][3]) {
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    const float cofactor[3][3] = {{e * i - f * h, f * g - d * i, d * h - e * g},
                                  {c * h - b * i, a * i - c * g, b * g - a * h},
                                  {b * f - c * e, c * d - a * f, a * e - b * d}};
    const float det = a * cofactor[0][0] + b * cofactor[0][1] + c * cofactor[0][2];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            out[r][k] = det != 0.0f ? cofactor[r][k] / det : m.m[r][k];
}

} // namespace

UINT CDevice8::BlendWeightsOf(const VertexLayout& layout) const {
    DWORD mode = state_.renderStates[D3DRS_VERTEXBLEND];
    // DISABLE and 0WEIGHTS draw with world matrix 0 alone; tweening is not offered.
    if (layout.pretransformed || mode < D3DVBF_1WEIGHTS || mode > D3DVBF_3WEIGHTS)
        return 0;
    return std::min<UINT>(mode, layout.blendWeights);
}

bool CDevice8::BlendAllowed(UINT weights) const {
    // Beyond the caps' matrices only software vertex processing blends, as on a real device.
    return weights + 1 <= caps_.MaxVertexBlendMatrices ||
           (weights + 1 <= kBlendMatrices && state_.renderStates[D3DRS_SOFTWAREVERTEXPROCESSING]);
}

const uint8_t* CDevice8::BlendVertices(const VertexLayout& layout, const uint8_t* vertices,
                                       UINT stride, UINT lo, UINT hi, UINT weights) {
    const UINT matrices = weights + 1;
    float normalMatrices[kBlendMatrices][3][3];
    if (layout.hasNormal)
        for (UINT j = 0; j < matrices; ++j)
            NormalMatrix(state_.world[j], normalMatrices[j]);
    blended_.resize(size_t(hi) * stride);
    for (UINT v = lo; v < hi; ++v) {
        const uint8_t* in = vertices + size_t(v) * stride;
        uint8_t* out = blended_.data() + size_t(v) * stride;
        std::memcpy(out, in, layout.size);
        float p[3], w[kBlendMatrices], n[3] = {};
        std::memcpy(p, in, sizeof p);
        std::memcpy(w, in + 12, 4 * weights);
        // The last matrix takes what the given weights leave.
        w[weights] = 1.0f;
        for (UINT j = 0; j < weights; ++j)
            w[weights] -= w[j];
        if (layout.hasNormal)
            std::memcpy(n, in + layout.normalOffset, sizeof n);
        float position[3] = {}, normal[3] = {};
        for (UINT j = 0; j < matrices; ++j) {
            const D3DMATRIX& m = state_.world[j];
            for (int k = 0; k < 3; ++k) {
                position[k] += w[j] * (p[0] * m.m[0][k] + p[1] * m.m[1][k] + p[2] * m.m[2][k] +
                                       m.m[3][k]);
                normal[k] += w[j] * (n[0] * normalMatrices[j][0][k] +
                                     n[1] * normalMatrices[j][1][k] + n[2] * normalMatrices[j][2][k]);
            }
        }
        std::memcpy(out, position, sizeof position);
        if (layout.hasNormal)
            std::memcpy(out + layout.normalOffset, normal, sizeof normal);
    }
    return blended_.data();
}

} // namespace d3d8gl
