/*
 * Refills the mip chain of a cube texture one face at a time, each level resampled from the level
 * just written above it, so levels must be visited in ascending order. The first failing call ends
 * the work and its code is returned, with the levels done so far left changed.
 */
#include "CubeFilter.h"

#include "D3DXTexture.h"

namespace d3dx {

HRESULT filterCubeTexture(IDirect3DCubeTexture8* cube, UINT sourceLevel, DWORD filter) {
    if (sourceLevel == D3DX_DEFAULT)
        sourceLevel = 0;
    UINT levels = cube->GetLevelCount();
    if (sourceLevel >= levels)
        return D3DERR_INVALIDCALL;
    if (filter == D3DX_DEFAULT)
        filter = D3DX_FILTER_BOX;
    for (UINT face = 0; face < 6; ++face) {
        for (UINT level = sourceLevel + 1; level < levels; ++level) {
            IDirect3DSurface8* above = nullptr;
            IDirect3DSurface8* below = nullptr;
            HRESULT result = cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level - 1, &above);
            if (SUCCEEDED(result))
                result = cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &below);
            if (SUCCEEDED(result))
                result = D3DXLoadSurfaceFromSurface(below, nullptr, nullptr, above, nullptr,
                                                    nullptr, filter, 0);
            // Both surfaces are released before the result is tested, so a failure leaks neither.
            if (above)
                above->Release();
            if (below)
                below->Release();
            if (FAILED(result))
                return result;
        }
    }
    return D3D_OK;
}

} // namespace d3dx
