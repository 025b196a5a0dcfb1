#pragma once

// Textures the library computes: the default environment bump map, bump textures with their
// normal maps, normalisation cube maps and alpha taken from the blue channel.
//   GeneratedTextures.cpp  the exports
#include "device/Export.h"

#include "D3D8.h"

#include <cstdint>

// 0, or E_FAIL when the texture cannot be made.
QX_EXPORT int32_t TextureFactory_CreateBumpMap();
QX_EXPORT int32_t TextureFactory_LoadDistorsionBumpMap(const char* file, const char* name);
QX_EXPORT int32_t TextureFactory_LoadBumpTexture(const char* file, const char* name,
                                                 int32_t makeNormalMap, float amplitude);
QX_EXPORT int32_t TextureFactory_ChangeBumpmapAmplitude(int32_t id, float amplitude);
// For the caller; the texture table is not touched. 0 or the failing result.
QX_EXPORT int32_t TextureFactory_CreateNormalizationCubeMap(int32_t size, int32_t levels,
                                                            IDirect3DCubeTexture8** out);
QX_EXPORT int32_t TextureFactory_FixAlpha(IDirect3DTexture8** texture);

namespace qx {

// The id of "Default EMBM texture", the water's default bump map.
extern int32_t DefaultBumpTexture;

} // namespace qx
