#include "LibraryDevice.h"

#include "WindowRegistry.h"
#include "WindowedParameters.h"

// The library's creation export, declared here so this helper needs none of its headers.
extern "C" HRESULT QXSystem_CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                         DWORD behaviourFlags,
                                         D3DPRESENT_PARAMETERS* presentParameters,
                                         IDirect3DDevice8** device, IDirect3D8** direct3d);

namespace bench {

IDirect3DDevice8* LibraryDevice(int size) {
    static IDirect3DDevice8* device = [size] {
        HWND window = d3d8gl::RegisterWindow(size, size);
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d)
            return static_cast<IDirect3DDevice8*>(nullptr);
        D3DPRESENT_PARAMETERS params = torvane::test::WindowedParameters(window, size, size);
        IDirect3DDevice8* made = nullptr;
        if (FAILED(QXSystem_CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                         &params, &made, &d3d)))
            return static_cast<IDirect3DDevice8*>(nullptr);
        return made;
    }();
    return device;
}

} // namespace bench
