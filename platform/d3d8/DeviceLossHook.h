// Test hook: makes a device lost as if the display had been taken away. From then on Present
// answers D3DERR_DEVICELOST; TestCooperativeLevel answers D3DERR_DEVICELOST once and then
// D3DERR_DEVICENOTRESET, until Reset brings the device back.
#pragma once

#include "D3D8.h"

namespace d3d8gl::testhooks {

D3D8GL_API bool InjectDeviceLoss(IDirect3DDevice8* device);

} // namespace d3d8gl::testhooks
