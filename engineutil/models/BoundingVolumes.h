#pragma once

// Bounding volumes: the box drawing, the segment-box and ray-sphere tests the actors and the
// collision exports stand on, the ray tests over a box's triangles and the unit sphere mesh
// (BoundingVolumes.cpp); and the library's growable pointer array.
#include "device/Export.h"
#include "device/Tables.h"

#include "D3D8.h"
#include "D3DXMath.h"

#include <cstdint>

QX_EXPORT int32_t Boundings_Init();
QX_EXPORT int32_t BoundingBox_Initialize();
QX_EXPORT int32_t BoundingSphere_Initialize();
QX_EXPORT int32_t Boundings_Unload();
QX_EXPORT int32_t BoundingBox_Draw(const D3DXVECTOR3* min, const D3DXVECTOR3* max,
                                   const D3DXMATRIX* matrix, uint32_t colour);
QX_EXPORT int32_t BoundingBox2_Test(const D3DXVECTOR3* start, const D3DXVECTOR3* segment,
                                    const D3DXVECTOR3* min, const D3DXVECTOR3* max,
                                    const void* ignored, D3DXVECTOR3* point, D3DXVECTOR3* normal);
QX_EXPORT int32_t BoundingSphere2_Test(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction,
                                       const D3DXVECTOR3* centre, float radius, float* t,
                                       D3DXVECTOR3* point, D3DXVECTOR3* normal);
QX_EXPORT int32_t BoundingBox_Test(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction,
                                   const D3DXVECTOR3* min, const D3DXVECTOR3* max, float* distance,
                                   D3DXVECTOR3* point, D3DXVECTOR3* normal);
QX_EXPORT int32_t BoundingSphere_Test(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction,
                                      const void* ignored, float scale, D3DXVECTOR3* point,
                                      D3DXVECTOR3* normal, float* distance,
                                      const D3DXMATRIX* matrix);

namespace qx {

// A growable array of pointers to items its owner keeps; it grows 8, 16, 32, ... and is
// emptied only as a whole. Plain data, so records holding one move with their bytes.
template <class Item> struct PointerArray {
    Item** Items = nullptr;
    int32_t Count = 0;
    int32_t Capacity = 0;

    bool Push(Item* item) {
        if (Count == Capacity) {
            int32_t grown = Capacity == 0 ? 8 : Capacity * 2;
            void* block = Items;
            if (!ResizeBlock(&block, size_t(Capacity) * sizeof(Item*), size_t(grown) * sizeof(Item*)))
                return false;
            Items = static_cast<Item**>(block);
            Capacity = grown;
        }
        Items[Count++] = item;
        return true;
    }
    int32_t Size() const { return Count; }
    Item* operator[](int32_t i) const { return Items[i]; }
    Item** begin() const { return Items; }
    Item** end() const { return Items + Count; }
    int32_t Clear() {
        if (Items) {
            void* block = Items;
            ResizeBlock(&block, size_t(Capacity) * sizeof(Item*), 0);
        }
        Items = nullptr;
        Count = Capacity = 0;
        return 1;
    }
};

} // namespace qx
