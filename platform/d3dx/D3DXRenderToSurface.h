#pragma once

// D3DX-style render-to-surface: a scene drawn into any render-target surface (a texture level
// or a cube face) with its own depth buffer, the device's own targets put back afterwards.
#include "D3DXTexture.h"

HRESULT D3DXCreateRenderToSurface(IDirect3DDevice8* device, UINT width, UINT height,
                                  D3DFORMAT format, BOOL depthStencil,
                                  D3DFORMAT depthStencilFormat, ID3DXRenderToSurface** out);
