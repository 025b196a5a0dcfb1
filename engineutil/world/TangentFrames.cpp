/*
 * Builds tangent, binormal and cross vectors for indexed triangles in two passes. The first pass
 * adds each triangle's position gradients along U and V to its three corners, so shared vertices
 * gather a sum over their triangles. The second normalises those sums and turns the cross vector
 * to the normal's side. The sums start from what Tangent and Binormal already hold.
 */
#include "TangentFrames.h"

#include <cmath>

namespace qx {
namespace {

float& axis(D3DXVECTOR3& v, int a) {
    return a == 0 ? v.x : a == 1 ? v.y : v.z;
}

void accumulateTriangle(TangentFrameVertex* corner[3], const float (&threshold)[3]) {
    const float du1 = corner[1]->U - corner[0]->U, dv1 = corner[1]->V - corner[0]->V;
    const float du2 = corner[2]->U - corner[0]->U, dv2 = corner[2]->V - corner[0]->V;
    for (int a = 0; a < 3; ++a) {
        const float da1 = axis(corner[1]->Position, a) - axis(corner[0]->Position, a);
        const float da2 = axis(corner[2]->Position, a) - axis(corner[0]->Position, a);
        // The edges du1 = 1, dv1 = 0, du2 = 0, dv2 = 1 give c1 = 1, c2 = -da1 and c3 = -da2, so
        // the tangent gains da1 and the binormal da2.
        const float c1 = du1 * dv2 - dv1 * du2;
        const float c2 = dv1 * da2 - da1 * dv2;
        const float c3 = da1 * du2 - du1 * da2;
        // c1 is the same for the three axes and only the threshold differs, so one axis can be
        // skipped while another is added. The test also keeps near-zero texture areas out of the
        // divisions below.
        if (std::fabs(c1) <= threshold[a])
            continue;
        for (TangentFrameVertex* v : {corner[0], corner[1], corner[2]}) {
            axis(v->Tangent, a) -= c2 / c1;
            axis(v->Binormal, a) -= c3 / c1;
        }
    }
}

} // namespace

void ComputeTangentFrames(std::vector<TangentFrameVertex>& vertices, const uint16_t* indices,
                          size_t triangleCount, const float (&threshold)[3]) {
    for (size_t t = 0; t < triangleCount; ++t) {
        TangentFrameVertex* corner[3] = {&vertices[indices[3 * t]], &vertices[indices[3 * t + 1]],
                                         &vertices[indices[3 * t + 2]]};
        accumulateTriangle(corner, threshold);
    }
    for (TangentFrameVertex& v : vertices) {
        D3DXVec3Normalize(&v.Tangent, &v.Tangent);
        D3DXVec3Normalize(&v.Binormal, &v.Binormal);
        D3DXVec3Cross(&v.Cross, &v.Tangent, &v.Binormal);
        D3DXVec3Normalize(&v.Normal, &v.Normal);
        if (D3DXVec3Dot(&v.Cross, &v.Normal) < 0)
            v.Cross = -v.Cross;
    }
}

} // namespace qx
