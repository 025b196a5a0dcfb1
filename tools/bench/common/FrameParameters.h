// The windowed device the benchmarks draw with: one X8R8G8B8 back buffer and a D24S8 depth buffer.
#pragma once

#include "D3D8Types.h"

namespace bench {

D3DPRESENT_PARAMETERS FrameParameters(HWND window, UINT width, UINT height);

} // namespace bench
