/*
 * Turns camera data into clip planes, tests spheres against them and orders draw lists.
 * ComputeClipPlanes stores its planes in qx::FrustumPlanes, which the sphere test reads, so it
 * must run after each camera change and before the tests. ComputeClipPlanesRTS works apart from
 * that: it fills only the caller's array. The sorts share one key comparison and reorder the
 * caller's memory in place.
 */
#include "Culling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {

D3DXPLANE FrustumPlanes[6];

// The matrix moves only the centre; the radius is compared as given, so it must already be in
// world units.
int32_t IsSphereInFrustum(const D3DXVECTOR3* centre, const float* radius, const D3DXMATRIX* world) {
    D3DXVECTOR3 c;
    D3DXVec3TransformCoord(&c, centre, world);
    // A fixed margin beyond the radius, so objects never pop at the edge of the screen.
    const float threshold = -*radius - 30.0f;
    // Normals point inwards, so a negative distance is outside. With radius 10 the threshold is
    // -40: a distance of -39 passes, -41 is culled.
    for (const D3DXPLANE& p : FrustumPlanes) {
        float distance = p.a * c.x + p.b * c.y + p.c * c.z + p.d;
        if (distance < threshold)
            return 0;
    }
    return 1;
}

} // namespace qx

namespace {

// A total order for the keys, so a NaN in the caller's data cannot upset the sort.
int compareKeys(float a, float b) {
    // With plain < a NaN would tie with both 1 and 2 although 1 < 2, which breaks the ordering
    // std::sort relies on. Here NaN ranks above every number.
    bool nanA = std::isnan(a), nanB = std::isnan(b);
    if (nanA || nanB)
        return nanA == nanB ? 0 : (nanA ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Key3 ascends, then Key1 and Key2 descend: (Key3 1, Key1 5) comes before (1, 3), and both before
// (2, 9).
bool opaqueBefore(const RenderSortItem& a, const RenderSortItem& b) {
    if (int c = compareKeys(a.Key3, b.Key3))
        return c < 0;
    if (int c = compareKeys(a.Key1, b.Key1))
        return c > 0;
    return compareKeys(a.Key2, b.Key2) > 0;
}

// The engine core's render lists: one dimension of 28-byte items. All but the last item are
// sorted; the last is left where it is.
template <typename Before> int32_t sortRenderItems(SAFEARRAY** items, Before before) {
    SAFEARRAY* array = items ? *items : nullptr;
    uint32_t count = safeArrayVectorCount(array);
    // The size check guards the cast below: swapping 28-byte items over elements of another size
    // would scramble them.
    if (count < 2 || SafeArrayGetElemsize(array) != sizeof(RenderSortItem))
        return 0;
    void* data = nullptr;
    if (SafeArrayAccessData(array, &data) != SA_S_OK)
        return 0;
    auto* first = static_cast<RenderSortItem*>(data);
    // Of five items, 0 to 3 are sorted and 4 stays. std::sort is not stable, so items with equal
    // keys may change places.
    std::sort(first, first + (count - 1), before);
    SafeArrayUnaccessData(array);
    return 0;
}

} // namespace

int32_t ComputeClipPlanes(D3DXPLANE* planes, const D3DXMATRIX* first, const D3DXMATRIX* second) {
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, first, second);
    // For row vectors, column 4 of the product gives w and column c one clip coordinate, so each
    // plane is w plus or minus that coordinate. For the right plane, w 10 and x 12 give -2:
    // outside.
    auto column = [&](int c, float sign) {
        return D3DXPLANE(m._14 + sign * m(0, c), m._24 + sign * m(1, c), m._34 + sign * m(2, c),
                         m._44 + sign * m(3, c));
    };
    D3DXPLANE built[6] = {column(2, -1), column(2, +1), column(1, -1),
                          column(1, +1), column(0, +1), column(0, -1)};
    for (int i = 0; i < 6; ++i) {
        // Unit normals make plane distances true lengths, which the radius and margin in
        // IsSphereInFrustum depend on.
        D3DXPlaneNormalize(&built[i], &built[i]);
        qx::FrustumPlanes[i] = built[i];
        if (planes)
            planes[i] = built[i];
    }
    return 0;
}

int32_t ComputeClipPlanesRTS(SAFEARRAY** planes, const D3DXVECTOR3* eye, const D3DXVECTOR3* target,
                             const float* fieldOfView, const float* farDistance) {
    SAFEARRAY* array = planes ? *planes : nullptr;
    // Six elements of either size have room for the 96 bytes copied below; the planes are written
    // back to back whatever the element size.
    uint32_t elementSize = SafeArrayGetElemsize(array);
    if (safeArrayVectorCount(array) < 6 || (elementSize != 16 && elementSize != 28))
        return 0;
    void* data = nullptr;
    if (SafeArrayAccessData(array, &data) != SA_S_OK)
        return 0;

    D3DXVECTOR3 d = *target - *eye, u(0, 1, 0), r;
    D3DXVec3Normalize(&d, &d);
    D3DXVec3Cross(&r, &d, &u);
    float h = std::tan(*fieldOfView / 4) * *farDistance, v = h * 0.785f;
    D3DXVECTOR3 f = *eye + d * *farDistance;
    D3DXVECTOR3 rightUp = f + r * h + u * v, rightDown = f + r * h - u * v;
    D3DXVECTOR3 leftUp = f - r * h + u * v, leftDown = f - r * h - u * v;
    D3DXVECTOR3 inside = *eye + d * (*farDistance / 2), backwards = -d;

    D3DXPLANE out[6];
    // The order here is near, far, right, left, top, bottom, unlike that of FrustumPlanes. The
    // near plane passes through the eye itself.
    D3DXPlaneFromPointNormal(&out[0], eye, &d);
    D3DXPlaneFromPointNormal(&out[1], &f, &backwards);
    D3DXPlaneFromPoints(&out[2], eye, &rightUp, &rightDown);
    D3DXPlaneFromPoints(&out[3], eye, &leftUp, &leftDown);
    D3DXPlaneFromPoints(&out[4], eye, &rightUp, &leftUp);
    D3DXPlaneFromPoints(&out[5], eye, &rightDown, &leftDown);
    // The sign of a plane built from three points depends on their winding, so the four sides are
    // flipped where needed to make the point inside positive. The first two face inwards by
    // construction.
    for (int i = 2; i < 6; ++i)
        if (D3DXPlaneDotCoord(&out[i], &inside) < 0)
            out[i] = D3DXPLANE(-out[i].a, -out[i].b, -out[i].c, -out[i].d);
    std::memcpy(data, out, sizeof out);
    SafeArrayUnaccessData(array);
    return 0;
}

int32_t CheckVisibilitySphere2(int32_t, const D3DXVECTOR3* centre, const float* radius,
                               const D3DXMATRIX* world) {
    return qx::IsSphereInFrustum(centre, radius, world);
}

int32_t NewSort(DistanceSortItem* items, int32_t count, const D3DXVECTOR3* point) {
    if (!items || count < 1)
        return 1;
    // Positions are overwritten, so a second call on the same array subtracts the point again.
    // With point (1, 0, 0), position (4, 4, 0) becomes (3, 4, 0) with Distance 25.
    for (DistanceSortItem* item = items; item != items + count; ++item) {
        item->X -= point->x;
        item->Y -= point->y;
        item->Z -= point->z;
        item->Distance = item->Z * item->Z + item->Y * item->Y + item->X * item->X;
    }
    // Farthest first; a NaN distance goes to the front.
    std::sort(items, items + count, [](const DistanceSortItem& a, const DistanceSortItem& b) {
        return compareKeys(a.Distance, b.Distance) > 0;
    });
    return 1;
}

int32_t SortOpaque(SAFEARRAY** items) {
    return sortRenderItems(items, opaqueBefore);
}

int32_t SortTransparent(SAFEARRAY** items) {
    // Swapping the arguments gives the exact reverse of the opaque order, with the last item still
    // left in place.
    return sortRenderItems(
        items, [](const RenderSortItem& a, const RenderSortItem& b) { return opaqueBefore(b, a); });
}
