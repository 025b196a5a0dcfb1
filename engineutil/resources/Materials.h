#pragma once

// Material family: named lighting materials, record 0 "blankmat" the pattern a deleted
// material returns to (MaterialFactory.cpp).
#include "device/Export.h"

#include "D3D8.h"

#include <cstdint>

struct MaterialSlot {
    int32_t Used;
    D3DMATERIAL8 Material;
    char Name[256];
};

QX_EXPORT int32_t MaterialFactory_Initialize();
QX_EXPORT int32_t MaterialFactory_CreateMaterial(const char* name);
QX_EXPORT int32_t MaterialFactory_CreateMaterial2(const char* name);
QX_EXPORT int32_t MaterialFactory_DuplicateMaterial(int32_t source, const char* name);
QX_EXPORT int32_t MaterialFactory_CreateQuickMaterial(float red, float green, float blue,
                                                      float alpha, const char* name);
QX_EXPORT int32_t MaterialFactory_CreateLightMaterial(float red, float green, float blue,
                                                      float alpha, float factor, const char* name);
QX_EXPORT int32_t MaterialFactory_GetQuickInfo(int32_t id, D3DMATERIAL8* material);
QX_EXPORT int32_t MaterialFactory_GetMaterialInfo(int32_t id, D3DMATERIAL8* material);
QX_EXPORT int32_t MaterialFactory_SetMaterialInfo(int32_t id, const D3DMATERIAL8* material);
QX_EXPORT int32_t MaterialFactory_SetDiffuse(int32_t id, float r, float g, float b, float a);
QX_EXPORT int32_t MaterialFactory_SetAmbient(int32_t id, float r, float g, float b, float a);
QX_EXPORT int32_t MaterialFactory_SetSpecular(int32_t id, float r, float g, float b, float a);
QX_EXPORT int32_t MaterialFactory_SetEmissive(int32_t id, float r, float g, float b, float a);
QX_EXPORT int32_t MaterialFactory_GetDiffuse(int32_t id, float* r, float* g, float* b, float* a);
QX_EXPORT int32_t MaterialFactory_GetAmbient(int32_t id, float* r, float* g, float* b, float* a);
QX_EXPORT int32_t MaterialFactory_GetSpecular(int32_t id, float* r, float* g, float* b, float* a);
QX_EXPORT int32_t MaterialFactory_GetEmissive(int32_t id, float* r, float* g, float* b, float* a);
QX_EXPORT int32_t MaterialFactory_SetPower(int32_t id, float power);
QX_EXPORT int32_t MaterialFactory_GetPower(int32_t id, float* power);
QX_EXPORT int32_t MaterialFactory_SetName(int32_t id, const char* name);
// destination must hold 256 characters.
QX_EXPORT int32_t MaterialFactory_GetName(int32_t id, char* destination);
QX_EXPORT int32_t MaterialFactory_GetMaterialFromName(const char* name);
QX_EXPORT int32_t MaterialFactory_DeleteMaterial(int32_t id);
QX_EXPORT int32_t MaterialFactory_GetCount();
QX_EXPORT int32_t MaterialFactory_GetUsedCount();
QX_EXPORT int32_t MaterialFactory_UnloadAll();

namespace qx {

// The records lie in blocks that never move: record 0 alone in the first, then 64 to a block.
// Growing adds a block and copies nothing, so a table of many thousand materials grows as
// cheaply as a small one, and a record's address holds for the table's life.
struct MaterialFamily {
    MaterialSlot** Blocks = nullptr;
    int32_t BlockRoom = 0; // entries of Blocks allocated
    int32_t Count = 0;
    int32_t Capacity = 0; // records allocated; the table grows 64 at a time
    int32_t LowestFree = 0; // no record below it is free: the search for one starts there
};
extern MaterialFamily TheMaterials;

// The material of an id in the table (in use or not), for the renderers; nullptr outside.
const D3DMATERIAL8* MaterialById(int32_t id);

// Gives back the free records at the end of the table down to `count` records, and the
// blocks that held them: a refused load leaves the table as large as it found it. Records
// below `count` and records in use stay, so every id handed out before stays valid.
void TrimMaterials(int32_t count);

} // namespace qx
