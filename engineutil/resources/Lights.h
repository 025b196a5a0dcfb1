#pragma once

// Light family: lights kept in one table and mirrored on the device. Record n is device
// light n; the engine core's light id is n + 1 (LightFactory.cpp).
#include "device/Export.h"
#include "device/Tables.h"

#include "D3D8.h"

#include <cstdint>

struct LightSlot {
    int32_t Used;
    int32_t Enabled;
    char Name[256];
    D3DLIGHT8 Light;
};

QX_EXPORT int32_t LightFactory_CreateLight(const D3DLIGHT8* light, const char* name,
                                           int32_t useDefaults);
QX_EXPORT int32_t LightFactory_CreateQuickDirectionalLight(const D3DVECTOR* direction, float red,
                                                           float green, float blue, float alpha,
                                                           const char* name, float factor);
QX_EXPORT int32_t LightFactory_CreateQuickPointLight(const D3DVECTOR* position, float red,
                                                     float green, float blue, float alpha,
                                                     float range, const char* name, float factor);
QX_EXPORT int32_t LightFactory_DeleteLight(int32_t id);
QX_EXPORT int32_t LightFactory_Unload();
QX_EXPORT int32_t LightFactory_IsLightEnabled(int32_t id);
QX_EXPORT int32_t LightFactory_EnableLight(int32_t id, int32_t on);
QX_EXPORT int32_t LightFactory_GetLightInfo(int32_t id, D3DLIGHT8* light);
QX_EXPORT int32_t LightFactory_GetLightIDByName(const char* name);
QX_EXPORT int32_t LightFactory_GetLightInfoByName(const char* name, D3DLIGHT8* light);
QX_EXPORT int32_t LightFactory_UpdateLight(int32_t id, D3DLIGHT8* light);
QX_EXPORT int32_t LightFactory_SetLightRange(int32_t id, float range);
QX_EXPORT int32_t LightFactory_SetLightPosition(int32_t id, const D3DVECTOR* position);
QX_EXPORT int32_t LightFactory_SetLightDirection(int32_t id, const D3DVECTOR* direction);
QX_EXPORT int32_t LightFactory_SetLightColor(int32_t id, float r, float g, float b, float a);
QX_EXPORT int32_t LightFactory_SetLightSpecularColor(int32_t id, float r, float g, float b,
                                                     float a);
QX_EXPORT int32_t LightFactory_SetLightAttenuation(int32_t id, float a0, float a1, float a2);
QX_EXPORT int32_t LightFactory_SetLightName(int32_t id, const char* name);
// destination must hold 256 characters.
QX_EXPORT int32_t LightFactory_GetLightName(int32_t id, char* destination);
QX_EXPORT int32_t LightFactory_GetLightCount();
QX_EXPORT int32_t LightFactory_GetEnabledLightCount();
QX_EXPORT int32_t LightFactory_EnableSpecularLighting(int32_t on);
QX_EXPORT int32_t LightFactory_ApplySpecularLighting();
QX_EXPORT int32_t LightFactory_OnResetDevice();

namespace qx {

struct LightFamily {
    Table<LightSlot> Lights;
    int32_t SpecularEnabled = 0;
};
extern LightFamily TheLights;

} // namespace qx
