#pragma once

// Present parameters the engine core asks for: a windowed back buffer of the window's
// size with a depth and stencil buffer.
#include "D3D8.h"

namespace torvane::test {

inline D3DPRESENT_PARAMETERS WindowedParameters(HWND window, int width, int height) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = static_cast<UINT>(width);
    parameters.BackBufferHeight = static_cast<UINT>(height);
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    return parameters;
}

} // namespace torvane::test
