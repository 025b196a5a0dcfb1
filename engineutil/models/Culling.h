#pragma once

// Culling family: the view frustum of the frame, the sphere-in-frustum test, and the
// sorts of the engine core's render lists (Culling.cpp).
#include "device/Export.h"

#include "D3DXMath.h"
#include "SafeArray.h"

#include <cstdint>

// One element of the arrays that SortOpaque and SortTransparent order (28 bytes).
struct RenderSortItem {
    float Key1;          // second key
    float Key2;          // third key
    float Key3;          // first key
    uint8_t Payload[16]; // moves with its item
};
static_assert(sizeof(RenderSortItem) == 28);

// One element of the array that NewSort orders (20 bytes).
struct DistanceSortItem {
    float Distance; // written: squared distance from the reference point
    float X, Y, Z;  // in: a position; out: the position minus the reference point
    uint8_t Payload[4];
};
static_assert(sizeof(DistanceSortItem) == 20);

QX_EXPORT int32_t ComputeClipPlanes(D3DXPLANE* planes, const D3DXMATRIX* first,
                                    const D3DXMATRIX* second);
QX_EXPORT int32_t ComputeClipPlanesRTS(SAFEARRAY** planes, const D3DXVECTOR3* eye,
                                       const D3DXVECTOR3* target, const float* fieldOfView,
                                       const float* farDistance);
QX_EXPORT int32_t CheckVisibilitySphere2(int32_t ignored, const D3DXVECTOR3* centre,
                                         const float* radius, const D3DXMATRIX* world);
QX_EXPORT int32_t NewSort(DistanceSortItem* items, int32_t count, const D3DXVECTOR3* point);
QX_EXPORT int32_t SortOpaque(SAFEARRAY** items);
QX_EXPORT int32_t SortTransparent(SAFEARRAY** items);

namespace qx {

// Far, near, top, bottom, left, right; all zero (everything visible) until the first
// ComputeClipPlanes.
extern D3DXPLANE FrustumPlanes[6];

// 1 when the sphere (centre in object space, carried to the world by the matrix) may be
// seen, 0 when it lies more than radius + 30 units outside one of the planes.
int32_t IsSphereInFrustum(const D3DXVECTOR3* centre, const float* radius, const D3DXMATRIX* world);

} // namespace qx
