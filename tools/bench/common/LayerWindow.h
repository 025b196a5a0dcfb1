// The layer's Direct3D object and a registered window to draw into, both given back at the end of
// the scope. Direct3D() is null when no OpenGL context can be made.
#pragma once

#include "D3D8.h"

namespace bench {

class LayerWindow {
public:
    LayerWindow(int width, int height);
    ~LayerWindow();
    LayerWindow(const LayerWindow&) = delete;
    LayerWindow& operator=(const LayerWindow&) = delete;

    // A reference, for creation functions that hand the object back.
    IDirect3D8*& Direct3D() { return direct3d_; }
    HWND Window() const { return window_; }

private:
    IDirect3D8* direct3d_;
    HWND window_;
};

} // namespace bench
