#pragma once

// Render surfaces: texture-table records (kind 3, kind 5 while their texture is released for
// a device reset) whose texture or cube texture the engine core renders into.
//   RenderSurfaces.cpp  the exports
#include "device/Export.h"

#include "D3D8.h"

#include <cstdint>

// Record kinds of a render surface.
constexpr int32_t kRenderSurfaceKind = 3;
constexpr int32_t kRenderSurfaceLostKind = 5;

QX_EXPORT int32_t TextureFactory_CreateRenderSurface(int32_t width, int32_t height, int32_t id);
QX_EXPORT int32_t TextureFactory_CreateRenderSurface2(int32_t width, int32_t height, int32_t id,
                                                      int32_t alpha, int32_t noDepth,
                                                      int32_t unused);
QX_EXPORT int32_t TextureFactory_CreateCubicRenderSurface(int32_t size, int32_t id);
// Writes the surface's size into the caller's viewport; x, y and the depth range stay.
QX_EXPORT int32_t TextureFactory_StartRender(int32_t id, D3DVIEWPORT8* viewport,
                                             D3DCUBEMAP_FACES face);
QX_EXPORT int32_t TextureFactory_EndRender(int32_t id);
QX_EXPORT int32_t TextureFactory_CreateTextureFromRenderSurface(int32_t id, int32_t width,
                                                                int32_t height,
                                                                uint32_t colourKey);
QX_EXPORT int32_t TextureFactory_OnLostAll();
QX_EXPORT int32_t TextureFactory_OnResetAll();

namespace qx {

// The id of the render surface of the last successful TextureFactory_StartRender.
extern int32_t CurrentRenderSurface;

} // namespace qx
