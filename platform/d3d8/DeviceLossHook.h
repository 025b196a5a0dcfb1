// Test hooks.
//
// InjectDeviceLoss makes a device lost as if the display had been taken away. From then on Present
// answers D3DERR_DEVICELOST; TestCooperativeLevel answers D3DERR_DEVICELOST once and then
// D3DERR_DEVICENOTRESET, until Reset brings the device back.
#pragma once

#include "D3D8.h"

namespace d3d8gl::testhooks {

D3D8GL_API bool InjectDeviceLoss(IDirect3DDevice8* device);

// LimitVertexBlendMatrices lowers the device's MaxVertexBlendMatrices (1 to 4), so blends needing more
// matrices draw only under software vertex processing.
D3D8GL_API bool LimitVertexBlendMatrices(IDirect3DDevice8* device, DWORD matrices);

} // namespace d3d8gl::testhooks
