#pragma once

#include "D3D8.h"

namespace d3dx {

// Rebuilds every face's levels below sourceLevel, each from the one above it.
HRESULT filterCubeTexture(IDirect3DCubeTexture8* cube, UINT sourceLevel, DWORD filter);

} // namespace d3dx
