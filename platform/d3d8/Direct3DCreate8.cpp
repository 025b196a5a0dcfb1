#include "D3D8.h"
#include "DeviceLossHook.h"

extern "C" IDirect3D8* Direct3DCreate8(UINT) { return nullptr; }

namespace d3d8gl::testhooks {
bool InjectDeviceLoss(IDirect3DDevice8*) { return false; }
} // namespace d3d8gl::testhooks
