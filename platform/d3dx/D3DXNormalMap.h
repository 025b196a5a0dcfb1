#pragma once

// D3DX-style normal maps from height pictures.
#include "D3DXTexture.h"

#define D3DX_CHANNEL_RED 1u
#define D3DX_CHANNEL_BLUE 2u
#define D3DX_CHANNEL_GREEN 4u
#define D3DX_CHANNEL_ALPHA 8u
#define D3DX_CHANNEL_LUMINANCE 16u

#define D3DX_NORMALMAP_MIRROR_U 0x00010000u
#define D3DX_NORMALMAP_MIRROR_V 0x00020000u
#define D3DX_NORMALMAP_MIRROR 0x00030000u
#define D3DX_NORMALMAP_INVERTSIGN 0x00080000u

// Fills every level of texture with the normals of source's level-0 heights (the channel, 0 to
// 1, times amplitude), packed as (x + 1) / 2 in red, green and blue. Neighbours past an edge
// wrap round, or mirror where the flags say so.
HRESULT D3DXComputeNormalMap(IDirect3DTexture8* texture, IDirect3DTexture8* source,
                             const PALETTEENTRY* palette, DWORD flags, DWORD channel,
                             FLOAT amplitude);
