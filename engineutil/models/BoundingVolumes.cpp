/*
 * Draws a box outline and tests rays or segments against boxes and spheres. Two tests are pure
 * geometry on planes and a quadratic; the other two intersect a box's twelve triangles and a unit
 * sphere mesh. Boundings_Init must run before BoundingBox2_Test, BoundingBox_Initialize before
 * BoundingBox_Test, and BoundingSphere_Initialize before BoundingSphere_Test, while
 * BoundingSphere2_Test needs no setup. The box tests rewrite file-level planes and corners on each
 * call, so they must not run on two threads at once.
 */
#include "BoundingVolumes.h"

#include "device/DeviceState.h"
#include "world/Atmosphere.h"

#include "D3DXMesh.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The six face planes of the box under test, normals +Z, -Z, +Y, -Y, +X, -X.
D3DXPLANE BoxFacePlanes[6];

// Corner indexes BoxCorners, so the same triangles serve whatever box fillCorners last wrote.
struct BoxTriangle {
    int Corner[3];
    D3DXVECTOR3 Normal;
};
BoxTriangle BoxTriangles[12];
D3DXVECTOR3 BoxCorners[8];

ID3DXMesh* UnitSphereMesh = nullptr;
// One normal per mesh face, in face order, so the face number from D3DXIntersect can index it
// directly.
std::vector<D3DXVECTOR3> SphereFaceNormals;

// Corners 0 to 3 go round the low-y face and 4 to 7 repeat that ring at high y. The triangle table
// relies on this order; BoundingBox_Draw numbers its corners differently.
void fillCorners(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi) {
    BoxCorners[0] = {lo.x, lo.y, lo.z};
    BoxCorners[1] = {lo.x, lo.y, hi.z};
    BoxCorners[2] = {hi.x, lo.y, hi.z};
    BoxCorners[3] = {hi.x, lo.y, lo.z};
    BoxCorners[4] = {lo.x, hi.y, lo.z};
    BoxCorners[5] = {lo.x, hi.y, hi.z};
    BoxCorners[6] = {hi.x, hi.y, hi.z};
    BoxCorners[7] = {hi.x, hi.y, lo.z};
}

// With a unit direction t is a distance; with a whole segment as direction it is a fraction of
// that segment.
D3DXVECTOR3 along(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float t) {
    return {origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t};
}

} // namespace

int32_t Boundings_Init() {
    // The order must match the plane offsets that BoundingBox2_Test writes for each box; d stays 0
    // until then.
    static const float kNormals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    for (int k = 0; k < 6; ++k)
        BoxFacePlanes[k] = {kNormals[k][0], kNormals[k][1], kNormals[k][2], 0};
    return 1;
}

int32_t BoundingBox_Initialize() {
    // Normals are stored because the corner order does not give them: {0, 1, 2} and {4, 5, 6} wind
    // the same way, yet belong to opposite faces.
    static const BoxTriangle kTriangles[12] = {
        {{0, 1, 2}, {0, -1, 0}}, {{0, 2, 3}, {0, -1, 0}}, {{4, 5, 6}, {0, 1, 0}},
        {{4, 6, 7}, {0, 1, 0}},  {{0, 4, 5}, {-1, 0, 0}}, {{0, 5, 1}, {-1, 0, 0}},
        {{3, 2, 6}, {1, 0, 0}},  {{3, 7, 6}, {1, 0, 0}},  {{0, 3, 7}, {0, 0, -1}},
        {{0, 4, 7}, {0, 0, -1}}, {{1, 5, 6}, {0, 0, 1}},  {{1, 2, 6}, {0, 0, 1}},
    };
    std::memcpy(BoxTriangles, kTriangles, sizeof(kTriangles));
    return 1;
}

int32_t BoundingSphere_Initialize() {
    // Unloading first keeps a second call from leaking the mesh or appending a second set of
    // normals, which would leave the list longer than the face count.
    Boundings_Unload();
    if (FAILED(D3DXCreateSphere(qx::CurrentDevice(), 1.0f, 10, 5, &UnitSphereMesh, nullptr)))
        return 1;
    BYTE* vertices = nullptr;
    BYTE* indices = nullptr;
    UnitSphereMesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices);
    UnitSphereMesh->LockIndexBuffer(D3DLOCK_READONLY, &indices);
    // The stride comes from the mesh's own format because its vertices hold more than the
    // position; only the first 12 bytes are copied.
    UINT stride = D3DXGetFVFVertexSize(UnitSphereMesh->GetFVF());
    for (DWORD f = 0; f < UnitSphereMesh->GetNumFaces(); ++f) {
        D3DXVECTOR3 p[3];
        for (int c = 0; c < 3; ++c) {
            uint16_t i;
            // Indices are 16-bit, three to a face: corner 1 of face 2 is index 7, at byte 14.
            std::memcpy(&i, indices + 2 * (3 * f + c), 2);
            std::memcpy(&p[c], vertices + size_t(i) * stride, 12);
        }
        D3DXVECTOR3 ab{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
        D3DXVECTOR3 ac{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z}, n;
        D3DXVec3Cross(&n, &ab, &ac);
        SphereFaceNormals.push_back(n);
    }
    UnitSphereMesh->UnlockIndexBuffer();
    UnitSphereMesh->UnlockVertexBuffer();
    return 1;
}

int32_t Boundings_Unload() {
    SphereFaceNormals.clear();
    if (UnitSphereMesh)
        UnitSphereMesh->Release();
    // The null pointer makes BoundingSphere_Test report a miss until the mesh is built again, and
    // a repeated unload does nothing.
    UnitSphereMesh = nullptr;
    return 1;
}

int32_t BoundingBox_Draw(const D3DXVECTOR3* min, const D3DXVECTOR3* max, const D3DXMATRIX* matrix,
                         uint32_t colour) {
    IDirect3DDevice8* device = qx::CurrentDevice();
    if (!device || !min || !max || !matrix)
        return 1;
    struct LineVertex {
        float x, y, z;
        D3DCOLOR colour;
    } vertices[8];
    // The bits of i choose the corner: 1 for z, 2 for x, 4 for y. Corner 5 is therefore min x, max
    // y, max z.
    for (int i = 0; i < 8; ++i)
        vertices[i] = {(i & 2) ? max->x : min->x, (i & 4) ? max->y : min->y,
                       (i & 1) ? max->z : min->z, colour};
    // Twelve edges as index pairs; the two ends of an edge differ in exactly one bit of their
    // corner number.
    static const uint16_t kLines[24] = {0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7,
                                        7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    // Without a texture, lighting or fog the lines keep the given colour. Alpha blending itself is
    // not switched here, so the blend factors count only if it is already on.
    device->SetTexture(0, nullptr);
    device->SetTransform(D3DTS_WORLD, matrix);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    device->SetRenderState(D3DRS_COLORVERTEX, 1);
    device->SetRenderState(D3DRS_SPECULARENABLE, 0);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_STENCILENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Vertices are read from memory during the call, so a local array is enough. Direct3D clears
    // stream 0 and the index buffer afterwards, so later indexed drawing must set them again.
    device->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 8, 12, kLines, D3DFMT_INDEX16, vertices,
                                   sizeof(LineVertex));
    Atmosphere_ApplyFog();
    return 1;
}

int32_t BoundingBox2_Test(const D3DXVECTOR3* start, const D3DXVECTOR3* segment,
                          const D3DXVECTOR3* min, const D3DXVECTOR3* max, const void*,
                          D3DXVECTOR3* point, D3DXVECTOR3* normal) {
    // Crossings are accepted within 0.1 of the box, so a ray along an edge still hits.
    const D3DXVECTOR3 lo{min->x - 0.1f, min->y - 0.1f, min->z - 0.1f};
    const D3DXVECTOR3 hi{max->x + 0.1f, max->y + 0.1f, max->z + 0.1f};
    // A plane satisfies normal x point + d = 0, so the +Z face at max z needs d = -max z and the
    // -Z face needs d = min z.
    BoxFacePlanes[0].d = -max->z;
    BoxFacePlanes[1].d = min->z;
    BoxFacePlanes[2].d = -max->y;
    BoxFacePlanes[3].d = min->y;
    BoxFacePlanes[4].d = -max->x;
    BoxFacePlanes[5].d = min->x;
    // t is a fraction of the segment, so 1 is its end. A start inside the box hits the face it
    // leaves through, and a segment wholly inside misses.
    float best = 1.0f;
    int face = -1;
    D3DXVECTOR3 bestPoint{};
    for (int k = 0; k < 6; ++k) {
        const D3DXPLANE& p = BoxFacePlanes[k];
        D3DXVECTOR3 n{p.a, p.b, p.c};
        float denominator = D3DXVec3Dot(&n, segment);
        // The segment runs parallel to this face, or is too short to divide by.
        if (std::fabs(denominator) < 0.0001f)
            continue;
        // -d x n is the plane's point nearest the origin. For z from -1 to 1, a start at z = 10
        // and a segment of -20, the +Z face gives -9 / -20 = 0.45 and the -Z face 11 / 20 = 0.55,
        // so +Z wins.
        D3DXVECTOR3 onPlane{-p.d * n.x - start->x, -p.d * n.y - start->y, -p.d * n.z - start->z};
        float t = D3DXVec3Dot(&n, &onPlane) / denominator;
        if (t < 0 || t > 1 || t > best)
            continue;
        D3DXVECTOR3 q = along(*start, *segment, t);
        if (q.x < lo.x || q.y < lo.y || q.z < lo.z || q.x > hi.x || q.y > hi.y || q.z > hi.z)
            continue;
        best = t;
        face = k;
        bestPoint = q;
    }
    if (face < 0)
        return 0;
    *point = bestPoint;
    *normal = {BoxFacePlanes[face].a, BoxFacePlanes[face].b, BoxFacePlanes[face].c};
    return 1;
}

// Solves t² + bt + c = 0, where a unit direction makes the first factor 1. From z = -5 along +Z at
// a unit sphere on the origin, b = -10, c = 24 and disc = 4; the roots are 4 and 6, and the hit is
// at z = -1.
int32_t BoundingSphere2_Test(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction,
                             const D3DXVECTOR3* centre, float radius, float* t, D3DXVECTOR3* point,
                             D3DXVECTOR3* normal) {
    D3DXVECTOR3 d, m{origin->x - centre->x, origin->y - centre->y, origin->z - centre->z};
    D3DXVec3Normalize(&d, direction);
    float b = 2 * D3DXVec3Dot(&m, &d);
    float c = D3DXVec3Dot(&m, &m) - radius * radius;
    float disc = b * b - 4 * c;
    if (disc < 0)
        return 0;
    float root = float(std::sqrt(double(disc)));
    // The smaller root is taken whatever its sign: a sphere behind the origin, or one around it,
    // gives a negative t and still counts as a hit.
    float hit = disc == 0 ? -0.5f * b : std::min((-b - root) * 0.5f, (root - b) * 0.5f);
    D3DXVECTOR3 p = along(*origin, d, hit);
    *t = hit;
    *point = p;
    *normal = {(p.x - centre->x) / radius, (p.y - centre->y) / radius, (p.z - centre->z) / radius};
    return 1;
}

// The ray has no end, so a caller with a limit must compare distance itself. The outputs are
// written only on a hit.
int32_t BoundingBox_Test(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction,
                         const D3DXVECTOR3* min, const D3DXVECTOR3* max, float* distance,
                         D3DXVECTOR3* point, D3DXVECTOR3* normal) {
    D3DXVECTOR3 d;
    D3DXVec3Normalize(&d, direction);
    fillCorners(*min, *max);
    float best = 9999999.0f;
    const BoxTriangle* hit = nullptr;
    for (const BoxTriangle& tri : BoxTriangles) {
        float dist;
        if (D3DXIntersectTri(&BoxCorners[tri.Corner[0]], &BoxCorners[tri.Corner[1]],
                             &BoxCorners[tri.Corner[2]], origin, &d, nullptr, nullptr, &dist) &&
            dist < best) {
            // On equal distances the earlier triangle stays, as when a ray meets the diagonal two
            // triangles share.
            best = dist;
            hit = &tri;
        }
    }
    if (!hit)
        return 0;
    *distance = best;
    *point = along(*origin, d, best);
    *normal = hit->Normal;
    return 1;
}

int32_t BoundingSphere_Test(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction, const void*,
                            float scale, D3DXVECTOR3* point, D3DXVECTOR3* normal, float* distance,
                            const D3DXMATRIX* matrix) {
    // A zero scale would flatten the sphere to a point and leave its placement without an inverse.
    if (!UnitSphereMesh || scale == 0)
        return 0;
    // The ray goes into the unit sphere's own space through the inverse placement; the hit
    // comes back as a world point, and the distance is measured there.
    D3DXMATRIX scaling, placement, inverse;
    D3DXMatrixScaling(&scaling, scale, scale, scale);
    D3DXMatrixMultiply(&placement, &scaling, matrix);
    if (!D3DXMatrixInverse(&inverse, nullptr, &placement))
        return 0;
    D3DXVECTOR3 d, longRay, localOrigin, localRay;
    D3DXVec3Normalize(&d, direction);
    longRay = {d.x * 4000, d.y * 4000, d.z * 4000};
    D3DXVec3TransformCoord(&localOrigin, origin, &inverse);
    // localRay is not normalised, so t multiplies it just as it would multiply longRay: t = 0.01
    // lies 40 world units along.
    D3DXVec3TransformNormal(&localRay, &longRay, &inverse);
    BOOL hit = FALSE;
    DWORD face = 0;
    float t = 0;
    D3DXIntersect(UnitSphereMesh, &localOrigin, &localRay, &hit, &face, nullptr, nullptr, &t,
                  nullptr, nullptr);
    // The face number indexes SphereFaceNormals below, so it must lie within that list.
    if (!hit || face >= SphereFaceNormals.size())
        return 0;
    D3DXVECTOR3 local = along(localOrigin, localRay, t), world;
    D3DXVec3TransformCoord(&world, &local, &placement);
    D3DXVECTOR3 offset{world.x - origin->x, world.y - origin->y, world.z - origin->z};
    *distance = D3DXVec3Length(&offset);
    *point = along(*origin, d, *distance);
    *normal = SphereFaceNormals[face];
    return 1;
}
