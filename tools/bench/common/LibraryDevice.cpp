#include "LibraryDevice.h"

#include "device/QxDevice.h"

#include "WindowRegistry.h"
#include "WindowedParameters.h"

namespace bench {

IDirect3DDevice8* LibraryDevice(int width, int height) {
    static IDirect3DDevice8* device = [&] {
        HWND window = d3d8gl::RegisterWindow(width, height);
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d)
            return static_cast<IDirect3DDevice8*>(nullptr);
        D3DPRESENT_PARAMETERS params = torvane::test::WindowedParameters(window, width, height);
        IDirect3DDevice8* made = nullptr;
        if (FAILED(QXSystem_CreateDevice(0, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &made,
                                         &d3d)))
            return static_cast<IDirect3DDevice8*>(nullptr);
        return made;
    }();
    return device;
}

} // namespace bench
