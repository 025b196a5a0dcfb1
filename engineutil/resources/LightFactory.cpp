#include "Lights.h"

#include "device/DeviceState.h"
#include "device/NameIndex.h"
#include "device/QxDevice.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qx {

LightFamily TheLights;

} // namespace qx

using namespace qx;

namespace {

Table<LightSlot>& table() {
    return TheLights.Lights;
}

// The lights in use by name, by record index.
NameIndex byName{NameIndex::Case::Ignored, [](int32_t index) -> const char* {
                     const LightSlot* slot = table().InUse(index);
                     return slot ? slot->Name : nullptr;
                 }};

// Light ids are 1-based: id n names record n - 1.
LightSlot* slotOf(int32_t id) {
    return id >= 1 && id <= table().Count ? &table().Records[id - 1] : nullptr;
}

D3DLIGHT8 defaultLight() {
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Specular = {0.2f, 0.2f, 0.2f, 1};
    light.Ambient = {0.8f, 0.8f, 0.8f, 0.8f};
    light.Direction = {0, -1, 0};
    light.Range = 1000.0f;
    light.Falloff = 1.0f;
    light.Attenuation0 = 0.5f;
    light.Theta = 1.570796f;
    light.Phi = 0.785398f;
    return light;
}

void send(int32_t id) {
    if (IDirect3DDevice8* device = CurrentDevice())
        device->SetLight(DWORD(id - 1), &slotOf(id)->Light);
}

D3DLIGHT8 quickLight(D3DLIGHTTYPE type, float r, float g, float b, float a, float factor) {
    D3DLIGHT8 light{};
    light.Type = type;
    light.Diffuse = light.Ambient = {r, g, b, a};
    light.Specular = {r * factor, g * factor, b * factor, a};
    return light;
}

// Shared by the part setters: the out-of-range line, then the whole light goes to the device.
template <typename Change> int32_t changeLight(int32_t id, const char* outOfRange, Change change) {
    LightSlot* slot = slotOf(id);
    if (!slot) {
        AddLog(outOfRange, id);
        return 0;
    }
    if (!change(slot->Light))
        return 0;
    send(id);
    return 1;
}

} // namespace

int32_t LightFactory_CreateLight(const D3DLIGHT8* light, const char* name, int32_t useDefaults) {
    if (!light && !useDefaults)
        return 0;
    int32_t index = table().Take(0);
    if (index < 0 || !byName.Touch(index))
        return 0;
    LightSlot& slot = table().Records[index];
    slot.Used = 1;
    slot.Enabled = 1;
    slot.Light = useDefaults ? defaultLight() : *light;
    if (name && *name)
        std::snprintf(slot.Name, sizeof slot.Name, "%s", name);
    else
        std::snprintf(slot.Name, sizeof slot.Name, "Light%d", index + 1);
    if (IDirect3DDevice8* device = CurrentDevice()) {
        device->SetLight(DWORD(index), &slot.Light);
        device->LightEnable(DWORD(index), TRUE);
        device->SetRenderState(D3DRS_LIGHTING, 1);
        device->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
        device->SetRenderState(D3DRS_AMBIENT, 0xFF000000u);
    }
    return index + 1;
}

int32_t LightFactory_CreateQuickDirectionalLight(const D3DVECTOR* direction, float r, float g,
                                                 float b, float a, const char* name, float factor) {
    if (!direction || (direction->x == 0 && direction->y == 0 && direction->z == 0)) {
        AddLog("LIGHT ENGINE : LightFactory_CreateQuickDirectionalLight : You can't create a "
               "directional light with no direction");
        return 0;
    }
    D3DLIGHT8 light = quickLight(D3DLIGHT_DIRECTIONAL, r, g, b, a, factor);
    light.Direction = *direction;
    light.Attenuation0 = 0.5f;
    return LightFactory_CreateLight(&light, name, 0);
}

int32_t LightFactory_CreateQuickPointLight(const D3DVECTOR* position, float r, float g, float b,
                                           float a, float range, const char* name, float factor) {
    D3DLIGHT8 light = quickLight(D3DLIGHT_POINT, r, g, b, a, factor);
    if (position)
        light.Position = *position;
    light.Range = range;
    light.Attenuation0 = 0.1f; // a bright light: ten times the colour at the centre
    return LightFactory_CreateLight(&light, name, 0);
}

int32_t LightFactory_DeleteLight(int32_t id) {
    LightSlot* slot = slotOf(id);
    if (!slot) {
        AddLog("LIGHT ENGINE : LightFactory_DeleteLight : Wrong index, out of range => %d ", id);
        return 0;
    }
    if (!slot->Used)
        return 0;
    IDirect3DDevice8* device = CurrentDevice();
    if (!device) {
        AddLog("LIGHT ENGINE : LightFactory_DeleteLight : You try to delete a light while the "
               "engine isn't initialized or have been unloaded.");
        return 0;
    }
    device->LightEnable(DWORD(id - 1), FALSE);
    slot->Used = 0;
    slot->Enabled = 0;
    slot->Name[0] = 0;
    table().Freed(id - 1);
    byName.Drop(id - 1);
    return id - 1;
}

int32_t LightFactory_Unload() {
    if (IDirect3DDevice8* device = CurrentDevice())
        for (int32_t index = 0; index < table().Count; ++index)
            if (table().Records[index].Enabled)
                device->LightEnable(DWORD(index), FALSE);
    if (table().Records) // freeing an empty block would allocate one first
        table().Free();
    byName.Clear();
    return 1;
}

int32_t LightFactory_IsLightEnabled(int32_t id) {
    LightSlot* slot = slotOf(id);
    return slot ? slot->Enabled : 0;
}

int32_t LightFactory_EnableLight(int32_t id, int32_t on) {
    LightSlot* slot = slotOf(id);
    if (!slot) {
        AddLog("LIGHT ENGINE : LightFactory_EnableLight : LightID index out of range => %d", id);
        return 0;
    }
    if (!slot->Used) {
        AddLog("LIGHT ENGINE : LightFactory_EnableLight : LightID incorrect and point to a deleted "
               "light => %d",
               id - 1);
        return 0;
    }
    slot->Enabled = on;
    if (IDirect3DDevice8* device = CurrentDevice())
        device->LightEnable(DWORD(id - 1), on ? TRUE : FALSE);
    return 1;
}

int32_t LightFactory_GetLightInfo(int32_t id, D3DLIGHT8* light) {
    LightSlot* slot = slotOf(id);
    if (!slot) {
        AddLog("LIGHT ENGINE : LightFactory_GetLightInfo : LightID index out of range => %d", id);
        return 0;
    }
    if (!slot->Used) {
        AddLog("LIGHT ENGINE : LightFactory_GetLightInfo : LightID incorrect since it points to a "
               "deleted or non existing light => %d",
               id - 1);
        return 0;
    }
    if (!light)
        return 0;
    *light = slot->Light;
    return 1;
}

int32_t LightFactory_GetLightIDByName(const char* name) {
    if (!name) {
        AddLog("LIGHT ENGINE : LightFactory_GetLightIDByName : The lightname you passed was empty");
        return 0;
    }
    if (const int32_t index = byName.Lowest(name); index >= 0)
        return index + 1;
    AddLog("LIGHT ENGINE : LightFactory_GetLightIDByName : Couldn't find the light '%s' in the "
           "lights array",
           name);
    return 0;
}

int32_t LightFactory_GetLightInfoByName(const char* name, D3DLIGHT8* light) {
    int32_t id = LightFactory_GetLightIDByName(name);
    return id ? LightFactory_GetLightInfo(id, light) : 0;
}

int32_t LightFactory_UpdateLight(int32_t id, D3DLIGHT8* light) {
    LightSlot* slot = slotOf(id);
    if (!slot) {
        AddLog("LIGHT ENGINE : LightFactory_UpdateLight : LightID Index out of range. => %d ", id);
        return 0;
    }
    if (!slot->Used) {
        AddLog("LIGHT ENGINE : LightFactory_UpdateLight : LightID Incorrect since it points to a "
               "non existing or deleted light. => %d",
               id - 1);
        return 0;
    }
    if (!light)
        return 0;
    // A light without any attenuation would not light at all: the caller's record gets 0.1.
    if (light->Attenuation0 == 0 && light->Attenuation1 == 0 && light->Attenuation2 == 0)
        light->Attenuation0 = 0.1f;
    slot->Light = *light;
    send(id);
    return 1;
}

int32_t LightFactory_SetLightRange(int32_t id, float range) {
    return changeLight(
        id, "LIGHT ENGINE : LightFactory_SetLightRange : LightId Index out of range. => %d",
        [&](D3DLIGHT8& light) {
            if (light.Type == D3DLIGHT_DIRECTIONAL) {
                AddLog("LIGHT ENGINE : LightFactory_SetLightRange : you can't set "
                       "the range of a directional light => %d",
                       id - 1);
                return false;
            }
            light.Range = range;
            return true;
        });
}

int32_t LightFactory_SetLightPosition(int32_t id, const D3DVECTOR* position) {
    return changeLight(
        id, "LIGHT ENGINE : LightFactory_SetLightPosition : LightId index out of range. => %d",
        [&](D3DLIGHT8& light) {
            if (light.Type == D3DLIGHT_DIRECTIONAL) {
                AddLog("LIGHT ENGINE : LightFactory_SetLightPosition : you can't "
                       "set the position of a directional light => %d",
                       id - 1);
                return false;
            }
            if (!position)
                return false;
            light.Position = *position;
            return true;
        });
}

int32_t LightFactory_SetLightDirection(int32_t id, const D3DVECTOR* direction) {
    return changeLight(
        id, "LIGHT ENGINE : LightFactory_SetLightDirection : LightID index out of range. => %d",
        [&](D3DLIGHT8& light) {
            float length =
                direction ? std::sqrt(direction->x * direction->x + direction->y * direction->y +
                                      direction->z * direction->z)
                          : 0.0f;
            if (length == 0) {
                AddLog("LIGHT ENGINE : LightFactory_SetLightDirection : you can't "
                       "set a null vector as a direction for a light => %d",
                       id);
                return false;
            }
            if (light.Type == D3DLIGHT_POINT) {
                AddLog("LIGHT ENGINE : LightFactory_SetLightDirection : you can't "
                       "set the direction of a point light => %d",
                       id - 1);
                return false;
            }
            light.Direction = {direction->x / length, direction->y / length, direction->z / length};
            return true;
        });
}

int32_t LightFactory_SetLightColor(int32_t id, float r, float g, float b, float a) {
    return changeLight(
        id, "LIGHT ENGINE : LightFactory_SetLightColor : LightID Index out of range => %d",
        [&](D3DLIGHT8& light) {
            light.Diffuse = light.Ambient = {r, g, b, a};
            return true;
        });
}

int32_t LightFactory_SetLightSpecularColor(int32_t id, float r, float g, float b, float a) {
    return changeLight(
        id, "LIGHT ENGINE : LightFactory_SetLightSpecularColor : IndexID index out of range => %d",
        [&](D3DLIGHT8& light) {
            light.Specular = {r, g, b, a};
            return true;
        });
}

int32_t LightFactory_SetLightAttenuation(int32_t id, float a0, float a1, float a2) {
    return changeLight(
        id, "LIGHT ENGINE : LightFactory_SetLightAttenuation : LightID index out of range => %d",
        [&](D3DLIGHT8& light) {
            light.Attenuation0 = a0;
            light.Attenuation1 = a1;
            light.Attenuation2 = a2;
            return true;
        });
}

int32_t LightFactory_SetLightName(int32_t id, const char* name) {
    if (!name || !*name) {
        AddLog("LIGHT ENGINE : LightFactory_SetLightName : You can't set a empty name to a light");
        return 0;
    }
    LightSlot* slot = slotOf(id);
    if (!slot) {
        AddLog("LIGHT ENGINE : LightFactory_SetLightName : LightID Index out of range => %d", id);
        return 0;
    }
    if (!byName.Touch(id - 1))
        return 0;
    std::snprintf(slot->Name, sizeof slot->Name, "%s", name);
    return 1;
}

int32_t LightFactory_GetLightName(int32_t id, char* destination) {
    LightSlot* slot = slotOf(id);
    if (!slot) {
        AddLog("LIGHT ENGINE : LightFactory_GetLightName : LightID Index out of range => %d", id);
        return 0;
    }
    if (!destination)
        return 0;
    std::memcpy(destination, slot->Name, sizeof slot->Name);
    return 1;
}

int32_t LightFactory_GetLightCount() {
    return table().Count;
}

int32_t LightFactory_GetEnabledLightCount() {
    int32_t enabled = 0;
    for (int32_t index = 0; index < table().Count; ++index)
        enabled += table().Records[index].Used && table().Records[index].Enabled ? 1 : 0;
    return enabled;
}

int32_t LightFactory_EnableSpecularLighting(int32_t on) {
    TheLights.SpecularEnabled = on ? 1 : 0;
    return LightFactory_ApplySpecularLighting();
}

int32_t LightFactory_ApplySpecularLighting() {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device)
        return 1;
    device->SetRenderState(D3DRS_SPECULARENABLE, TheLights.SpecularEnabled);
    if (TheLights.SpecularEnabled)
        device->SetRenderState(D3DRS_LOCALVIEWER, 1);
    return 1;
}

int32_t LightFactory_OnResetDevice() {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device)
        return 1;
    for (int32_t index = 0; index < table().Count; ++index) {
        const LightSlot& slot = table().Records[index];
        if (!slot.Used)
            continue;
        device->SetLight(DWORD(index), &slot.Light);
        device->LightEnable(DWORD(index), slot.Enabled ? TRUE : FALSE);
    }
    device->SetRenderState(D3DRS_LIGHTING, 1);
    return 1;
}
