#include "LayerWindow.h"

#include "WindowRegistry.h"

namespace bench {

LayerWindow::LayerWindow(int width, int height)
    : direct3d_(Direct3DCreate8(D3D_SDK_VERSION)), window_(d3d8gl::RegisterWindow(width, height)) {}

LayerWindow::~LayerWindow() {
    if (direct3d_)
        direct3d_->Release();
    d3d8gl::UnregisterWindow(window_);
}

} // namespace bench
