#pragma once

// The library's camera placed in a level file's own Z-up space, for the level tests,
// benchmarks and fuzz target.
#include "device/QxDevice.h"
#include "models/Culling.h"

#include "D3DXMath.h"

namespace bsptest {

// The camera and clip planes at a point of the file's space looking along a direction of it.
inline void LookFrom(float x, float y, float z, float dx = 1, float dy = 0, float dz = 0,
                     float farPlane = 2000) {
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(-x, z, -y), at(-x - dx, z + dz, -y - dy), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, 1, 1, farPlane);
    Viewport_SetCamera(&view, &projection);
    ComputeClipPlanes(nullptr, &view, &projection);
}

} // namespace bsptest
