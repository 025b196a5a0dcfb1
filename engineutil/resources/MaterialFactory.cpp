#include "Materials.h"

#include "device/NameIndex.h"
#include "device/QxDevice.h"
#include "device/Tables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qx {

MaterialFamily TheMaterials;

namespace {

constexpr int32_t kGrowth = 64;

MaterialFamily& family() {
    return TheMaterials;
}

int32_t blockRecords(int32_t block) {
    return block == 0 ? 1 : kGrowth;
}

int32_t blockCount() {
    return family().Capacity == 0 ? 0 : 1 + (family().Capacity - 1) / kGrowth;
}

MaterialSlot& record(int32_t id) {
    if (id == 0)
        return family().Blocks[0][0];
    return family().Blocks[1 + (id - 1) / kGrowth][(id - 1) % kGrowth];
}

// Every record's name, in use or not: a free record keeps its name, and lookups find it.
NameIndex byName{NameIndex::Case::Ignored, [](int32_t id) -> const char* {
                     return id >= 0 && id < family().Count ? record(id).Name : nullptr;
                 }};

// One more block of zero records; false when memory runs out.
bool addBlock() {
    const int32_t block = blockCount(), records = blockRecords(block);
    if (family().Capacity > INT32_MAX - records)
        return false;
    if (block == family().BlockRoom) {
        void* directory = family().Blocks;
        const int32_t room = std::max(2 * family().BlockRoom, 16);
        if (!ResizeBlock(&directory, size_t(family().BlockRoom) * sizeof(MaterialSlot*),
                         size_t(room) * sizeof(MaterialSlot*)))
            return false;
        family().Blocks = static_cast<MaterialSlot**>(directory);
        family().BlockRoom = room;
    }
    void* fresh = nullptr;
    if (!ResizeBlock(&fresh, 0, size_t(records) * sizeof(MaterialSlot)))
        return false;
    family().Blocks[block] = static_cast<MaterialSlot*>(fresh);
    family().Capacity += records;
    return true;
}

// The blocks that hold the first `records` records.
int32_t blocksFor(int32_t records) {
    return records == 0 ? 0 : 1 + (records - 1 + kGrowth - 1) / kGrowth;
}

void freeBlocksFrom(int32_t first) {
    for (int32_t b = blockCount() - 1; b >= first; --b) {
        void* block = family().Blocks[b];
        ResizeBlock(&block, size_t(blockRecords(b)) * sizeof(MaterialSlot), 0);
        family().Blocks[b] = nullptr;
        family().Capacity -= blockRecords(b);
    }
}

// A directory of room for what the blocks left need, as addBlock would have grown it; kept
// as it is when memory for the smaller one runs out.
void shrinkDirectory() {
    const int32_t blocks = blockCount();
    int32_t room = 16;
    while (room < blocks)
        room *= 2;
    if (room >= family().BlockRoom)
        return;
    void* directory = family().Blocks;
    if (!ResizeBlock(&directory, size_t(family().BlockRoom) * sizeof(MaterialSlot*),
                     size_t(room) * sizeof(MaterialSlot*)))
        return;
    family().Blocks = static_cast<MaterialSlot**>(directory);
    family().BlockRoom = room;
}

} // namespace

const D3DMATERIAL8* MaterialById(int32_t id) {
    return id >= 0 && id < TheMaterials.Count ? &record(id).Material : nullptr;
}

void TrimMaterials(int32_t count) {
    int32_t last = family().Count;
    while (last > std::max(count, 0) && !record(last - 1).Used)
        --last;
    if (last == family().Count)
        return;
    freeBlocksFrom(blocksFor(last));
    // Records past the count are zero, as a new block's are.
    for (int32_t id = last; id < family().Count; ++id)
        byName.Drop(id);
    for (int32_t id = last; id < std::min(family().Count, family().Capacity); ++id)
        record(id) = MaterialSlot{};
    family().Count = last;
    family().LowestFree = std::min(family().LowestFree, last);
    shrinkDirectory();
}

} // namespace qx

using namespace qx;

namespace {

MaterialSlot* slotIn(int32_t id, const char* exportName,
                     const char* text = "MaterialID index out of range") {
    if (id >= 0 && id < family().Count)
        return &record(id);
    AddLog("MATERIAL FACTORY : %s : %s => %d", exportName, text, id);
    return nullptr;
}

D3DCOLORVALUE colour(float r, float g, float b, float a) {
    return D3DCOLORVALUE{r, g, b, a};
}

D3DMATERIAL8 white() {
    D3DCOLORVALUE one = colour(1, 1, 1, 1);
    return D3DMATERIAL8{one, one, one, one, 1.0f};
}

void freeTable() {
    for (int32_t b = 0; b < blockCount(); ++b) {
        void* block = family().Blocks[b];
        ResizeBlock(&block, size_t(blockRecords(b)) * sizeof(MaterialSlot), 0);
    }
    if (void* directory = family().Blocks) // freeing an empty block would allocate one first
        ResizeBlock(&directory, size_t(family().BlockRoom) * sizeof(MaterialSlot*), 0);
    family() = MaterialFamily{};
    byName.Clear();
}

// The first free record, else one more at the end (growing by 64 when full); -1 when
// memory runs out. The search starts at the lowest record that may be free, so a run of
// creations costs no more than the records it takes.
int32_t takeRecord(const char* name) {
    int32_t id = family().LowestFree;
    while (id < family().Count && record(id).Used)
        ++id;
    if (!byName.Touch(id))
        return -1;
    if (id == family().Count) {
        if (family().Count == family().Capacity && !addBlock()) {
            byName.Drop(id);
            return -1;
        }
        ++family().Count;
    }
    family().LowestFree = id + 1;
    MaterialSlot& slot = record(id);
    if (name && *name)
        std::snprintf(slot.Name, sizeof slot.Name, "%s", name);
    else
        std::snprintf(slot.Name, sizeof slot.Name, "Material%d", id);
    slot.Used = 1;
    return id;
}

int32_t setColour(int32_t id, const char* exportName, D3DCOLORVALUE D3DMATERIAL8::*part, float r,
                  float g, float b, float a) {
    MaterialSlot* slot = slotIn(id, exportName);
    if (!slot)
        return 0;
    slot->Material.*part = colour(r, g, b, a);
    return 1;
}

int32_t getColour(int32_t id, const char* exportName, D3DCOLORVALUE D3DMATERIAL8::*part, float* r,
                  float* g, float* b, float* a) {
    MaterialSlot* slot = slotIn(id, exportName, "Materialid Index out of range");
    if (!slot)
        return 0;
    const D3DCOLORVALUE& c = slot->Material.*part;
    if (r)
        *r = c.r;
    if (g)
        *g = c.g;
    if (b)
        *b = c.b;
    if (a)
        *a = c.a;
    return 1;
}

} // namespace

int32_t MaterialFactory_Initialize() {
    freeTable();
    if (!addBlock())
        return 0;
    family().Count = 1;
    MaterialSlot& blank = record(0);
    blank.Used = 1;
    blank.Material = white();
    std::snprintf(blank.Name, sizeof blank.Name, "blankmat");
    if (!byName.Touch(0))
        freeTable();
    return 0;
}

int32_t MaterialFactory_CreateMaterial(const char* name) {
    int32_t id = takeRecord(name);
    if (id >= 0)
        record(id).Material = white();
    return id;
}

int32_t MaterialFactory_CreateMaterial2(const char* name) {
    return takeRecord(name);
}

int32_t MaterialFactory_DuplicateMaterial(int32_t source, const char* name) {
    const D3DMATERIAL8* original = MaterialById(source);
    if (!original)
        return -1;
    int32_t id = takeRecord(name);
    if (id >= 0)
        record(id).Material = *original;
    return id;
}

int32_t MaterialFactory_CreateQuickMaterial(float r, float g, float b, float a, const char* name) {
    int32_t id = MaterialFactory_CreateMaterial(name);
    if (id >= 0) {
        D3DCOLORVALUE c = colour(r, g, b, a);
        record(id).Material = D3DMATERIAL8{c, c, c, c, 1.0f};
    }
    return id;
}

int32_t MaterialFactory_CreateLightMaterial(float r, float g, float b, float a, float factor,
                                            const char* name) {
    int32_t id = MaterialFactory_CreateMaterial(name);
    if (id >= 0) {
        D3DCOLORVALUE scaled = colour(r * factor, g * factor, b * factor, a);
        record(id).Material = D3DMATERIAL8{colour(r, g, b, a), scaled, scaled, scaled, 1.0f};
    }
    return id;
}

int32_t MaterialFactory_GetQuickInfo(int32_t id, D3DMATERIAL8* material) {
    const D3DMATERIAL8* m = MaterialById(id);
    if (!m || !material)
        return 0;
    *material = *m;
    return 1;
}

int32_t MaterialFactory_GetMaterialInfo(int32_t id, D3DMATERIAL8* material) {
    MaterialSlot* slot = slotIn(id, "MaterialFactory_GetMaterialInfo");
    if (!slot) {
        if (material)
            *material = D3DMATERIAL8{};
        return 0;
    }
    if (!slot->Used) {
        AddLog("MATERIAL FACTORY : MaterialFactory_GetMaterialInfo : MaterialID doens't represent "
               "any existing material => %d",
               id);
        return 0;
    }
    if (!material)
        return 0;
    *material = slot->Material;
    return 1;
}

int32_t MaterialFactory_SetMaterialInfo(int32_t id, const D3DMATERIAL8* material) {
    MaterialSlot* slot = slotIn(id, "MaterialFactory_SetMaterialInfo");
    if (!slot || !material)
        return 0;
    slot->Material = *material;
    slot->Used = 1;
    return 1;
}

int32_t MaterialFactory_SetDiffuse(int32_t id, float r, float g, float b, float a) {
    return setColour(id, "MaterialFactory_SetDiffuse", &D3DMATERIAL8::Diffuse, r, g, b, a);
}
int32_t MaterialFactory_SetAmbient(int32_t id, float r, float g, float b, float a) {
    return setColour(id, "MaterialFactory_SetAmbient", &D3DMATERIAL8::Ambient, r, g, b, a);
}
int32_t MaterialFactory_SetSpecular(int32_t id, float r, float g, float b, float a) {
    return setColour(id, "MaterialFactory_SetSpecular", &D3DMATERIAL8::Specular, r, g, b, a);
}
int32_t MaterialFactory_SetEmissive(int32_t id, float r, float g, float b, float a) {
    return setColour(id, "MaterialFactory_SetEmissive", &D3DMATERIAL8::Emissive, r, g, b, a);
}
int32_t MaterialFactory_GetDiffuse(int32_t id, float* r, float* g, float* b, float* a) {
    return getColour(id, "MaterialFactory_GetDiffuse", &D3DMATERIAL8::Diffuse, r, g, b, a);
}
int32_t MaterialFactory_GetAmbient(int32_t id, float* r, float* g, float* b, float* a) {
    return getColour(id, "MaterialFactory_GetAmbient", &D3DMATERIAL8::Ambient, r, g, b, a);
}
int32_t MaterialFactory_GetSpecular(int32_t id, float* r, float* g, float* b, float* a) {
    return getColour(id, "MaterialFactory_GetSpecular", &D3DMATERIAL8::Specular, r, g, b, a);
}
int32_t MaterialFactory_GetEmissive(int32_t id, float* r, float* g, float* b, float* a) {
    return getColour(id, "MaterialFactory_GetEmissive", &D3DMATERIAL8::Emissive, r, g, b, a);
}

int32_t MaterialFactory_SetPower(int32_t id, float power) {
    MaterialSlot* slot = slotIn(id, "MaterialFactory_SetPower", "MaterialId index out of range");
    if (!slot)
        return 0;
    slot->Material.Power = power;
    return 1;
}

int32_t MaterialFactory_GetPower(int32_t id, float* power) {
    MaterialSlot* slot = slotIn(id, "MaterialFactory_GetPower", "Materialid Inde out of ranger");
    if (!slot)
        return 0;
    if (power)
        *power = slot->Material.Power;
    return 1;
}

int32_t MaterialFactory_SetName(int32_t id, const char* name) {
    MaterialSlot* slot = slotIn(id, "MaterialFactory_SetName");
    if (!slot || !byName.Touch(id))
        return 0;
    std::snprintf(slot->Name, sizeof slot->Name, "%s", name ? name : "");
    return 1;
}

int32_t MaterialFactory_GetName(int32_t id, char* destination) {
    MaterialSlot* slot = slotIn(id, "MaterialFactory_GetName");
    if (!slot || !destination)
        return 0;
    std::memcpy(destination, slot->Name, sizeof slot->Name);
    return 1;
}

int32_t MaterialFactory_GetMaterialFromName(const char* name) {
    if (!name) {
        AddLog(
            "MATERIAL FACTORY : MaterialFactory_GetMaterialFromName : you didn't specify any name");
        return 0;
    }
    if (const int32_t id = byName.Lowest(name); id >= 0)
        return id;
    AddLog("MATERIAL FACTORY : MaterialFactory_GetMaterialFromName : the material '%s' isn't in "
           "the material factory.",
           name);
    return 0;
}

int32_t MaterialFactory_DeleteMaterial(int32_t id) {
    if (id == 0)
        return 0;
    MaterialSlot* slot =
        slotIn(id, "MaterialFactory_DeleteMaterial", "MaterialId index out of range");
    if (!slot)
        return 0;
    slot->Used = 0;
    slot->Material = record(0).Material;
    family().LowestFree = std::min(family().LowestFree, id);
    return 1;
}

int32_t MaterialFactory_GetCount() {
    return family().Count;
}

int32_t MaterialFactory_GetUsedCount() {
    int32_t used = 0;
    for (int32_t id = 0; id < family().Count; ++id)
        used += record(id).Used ? 1 : 0;
    return used;
}

int32_t MaterialFactory_UnloadAll() {
    freeTable();
    AddLog("MATERIAL FACTORY : All materials unloaded.");
    return 1;
}
