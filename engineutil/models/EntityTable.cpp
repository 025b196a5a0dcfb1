#include "Entities.h"
#include "ModelMemory.h"

#include "device/NameIndex.h"
#include "device/QxDevice.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qx {

Table<EntitySlot> TheEntities;
float FrameTime = 0;

namespace {

constexpr size_t kTextSize = 256; // FilePath and Name hold 255 characters and the terminator

char* copyText(const char* text) {
    char* buffer = allocate<char>(kTextSize);
    if (buffer)
        std::snprintf(buffer, kTextSize, "%s", text ? text : "");
    return buffer;
}

bool tooLong(const char* text) {
    return text && std::strlen(text) >= kTextSize;
}

void markDirty(EntitySlot& e) {
    e.MatrixDirty = 1;
}

// The entities in use by Name and by FilePath, compared exactly.
NameIndex byName{NameIndex::Case::Exact, [](int32_t id) -> const char* {
                     const EntitySlot* e = TheEntities.InUse(id);
                     return e ? e->Name : nullptr;
                 }};
NameIndex byPath{NameIndex::Case::Exact, [](int32_t id) -> const char* {
                     const EntitySlot* e = TheEntities.InUse(id);
                     return e ? e->FilePath : nullptr;
                 }};

const EntityKindOps* creatingKind(int32_t id) {
    const EntityKindOps* ops = KindOps(TheEntities.Records[id].Kind);
    return ops && ops->Create ? ops : nullptr;
}

// The kind of the first entity showing the file, of those whose kind makes entities.
const EntityKindOps* kindShowing(const char* path) {
    const int32_t id = byPath.Lowest(path, [](int32_t id) { return creatingKind(id) != nullptr; });
    return id >= 0 ? creatingKind(id) : nullptr;
}

} // namespace

EntitySlot* UsedEntity(int32_t id) {
    return TheEntities.InUse(id);
}

int32_t AllocEntitySlot() {
    int32_t id = TheEntities.Take();
    if (id < 0)
        return -1;
    EntitySlot& e = TheEntities.Records[id];
    e.Used = 1;
    e.Index = id;
    e.AlphaRef = 8;
    e.AlphaTest = 1;
    e.FrustumCulling = 1;
    return id;
}

bool InitialiseEntity(int32_t id, int32_t kind, const char* path, const char* name) {
    EntitySlot& e = TheEntities.Records[id];
    e.Kind = kind;
    e.Enabled = 1;
    e.FrustumCulling = 1;
    e.CullMode = D3DCULL_NONE;
    e.Position = e.Rotation = {0, 0, 0};
    e.Scale = {1, 1, 1};
    D3DXMatrixIdentity(&e.WorldMatrix);
    D3DXMatrixIdentity(&e.RotationMatrix);
    e.Animation = 0;
    e.KeyFrame = 0;
    e.FilePath = copyText(path);
    if (name && std::strcmp(name, "noname") == 0) {
        char generated[32];
        std::snprintf(generated, sizeof generated, "Entity%d", id);
        e.Name = copyText(generated);
    } else {
        e.Name = copyText(name);
    }
    return e.FilePath && e.Name && byName.Touch(id) && byPath.Touch(id);
}

void FreeEntityRecord(int32_t id) {
    EntitySlot& e = TheEntities.Records[id];
    std::free(e.FilePath);
    std::free(e.Name);
    std::free(e.Groups);
    std::free(e.BoneOverrides);
    std::free(e.BoneMatrices);
    std::free(e.BoneRotations);
    std::free(e.BonePositions);
    e = EntitySlot{};
    TheEntities.Freed(id);
    byName.Drop(id);
    byPath.Drop(id);
}

void UnloadAllEntities() {
    for (int32_t id = 0; id < TheEntities.Count; ++id)
        if (TheEntities.Records[id].Used)
            Entity_Destroy(id);
    TheEntities.Free();
    byName.Clear();
    byPath.Clear();
}

} // namespace qx

using qx::TheEntities;
using qx::UsedEntity;

int32_t Scene_CreateEntity(const char* path, const char* name, int32_t useModelTextures) {
    if (!path)
        return -1;
    if (qx::tooLong(path) || qx::tooLong(name)) {
        AddLog("ENTITY CREATION : path or name longer than 255 characters refused");
        return -1;
    }
    // A file already shown by an entity shares that entity's model.
    if (const qx::EntityKindOps* ops = qx::kindShowing(path)) {
        int32_t created = -1;
        return ops->Create(path, name, &created, useModelTextures) ? created : -1;
    }
    AddLog("ENTITY CREATION : Create Entity Load %s", path);
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        AddLog("ENTITY CREATION : FILE NOT FOUND ! %s", path);
        return -1;
    }
    char magic[10] = {};
    size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    int32_t kind = kKindNone;
    if (got >= 4 && std::memcmp(magic, "IDST", 4) == 0)
        kind = kKindMDL;
    else if (got >= 4 && std::memcmp(magic, "IDP2", 4) == 0)
        kind = kKindMD2;
    else if (got >= 3 && std::memcmp(magic, "xof", 3) == 0)
        kind = kKindX;
    const qx::EntityKindOps* ops = qx::KindOps(kind);
    if (!ops || !ops->Create) {
        AddLog("ENTITY CREATION : THE FORMAT OF FILE IS INCORRECT ! %s", path);
        return -1;
    }
    int32_t created = -1;
    return ops->Create(path, name, &created, useModelTextures) ? created : -1;
}

int32_t Entity_DuplicateActor(int32_t id, const char* name) {
    const EntitySlot* source = UsedEntity(id);
    const qx::EntityKindOps* ops = source ? qx::KindOps(source->Kind) : nullptr;
    if (!ops || !ops->Create)
        return -1;
    // The creation may move the table: the source is read again by its id afterwards.
    char path[256];
    std::snprintf(path, sizeof path, "%s", source->FilePath ? source->FilePath : "");
    int32_t created = -1;
    if (!ops->Create(path, name, &created, 1))
        return -1;
    const EntitySlot& from = TheEntities.Records[id];
    EntitySlot& to = TheEntities.Records[created];
    int32_t groups = std::min(from.GroupCount, to.GroupCount);
    if (groups > 0)
        std::memcpy(to.Groups, from.Groups, size_t(groups) * sizeof(EntityGroup));
    return created;
}

int32_t Entity_Destroy(int32_t id) {
    EntitySlot* e = UsedEntity(id);
    if (!e)
        return 0;
    const qx::EntityKindOps* ops = qx::KindOps(e->Kind);
    int32_t model = e->Kind == kKindMDL ? e->MDLModel : e->Kind == kKindMD2 ? e->MD2Model : e->XModel;
    qx::FreeEntityRecord(id);
    if (ops && ops->ReleaseModel)
        ops->ReleaseModel(model);
    return 1;
}

int32_t Entity_GetName(int32_t id, char* destination) {
    const EntitySlot* e = UsedEntity(id);
    if (!e || !destination)
        return 0;
    std::snprintf(destination, qx::kTextSize, "%s", e->Name ? e->Name : "");
    return 1;
}

int32_t Entity_SetName(int32_t id, const char* name) {
    EntitySlot* e = UsedEntity(id);
    if (!e || !name)
        return 0;
    if (qx::tooLong(name)) {
        AddLog("ENTITY MANAGER : Entity_SetName : name longer than 255 characters refused");
        return 0;
    }
    if (!qx::byName.Touch(id))
        return 0;
    std::snprintf(e->Name, qx::kTextSize, "%s", name);
    return 1;
}

int32_t Entity_GetEntityIDByName(const char* name) {
    return qx::byName.Lowest(name);
}

namespace {

int32_t setVector(int32_t id, D3DXVECTOR3 EntitySlot::*field, float x, float y, float z) {
    EntitySlot* e = UsedEntity(id);
    if (!e)
        return 0;
    e->*field = {x, y, z};
    qx::markDirty(*e);
    return 1;
}

int32_t getVector(int32_t id, D3DXVECTOR3 EntitySlot::*field, float* x, float* y, float* z) {
    const EntitySlot* e = UsedEntity(id);
    if (!e || !x || !y || !z)
        return 0;
    *x = (e->*field).x;
    *y = (e->*field).y;
    *z = (e->*field).z;
    return 1;
}

int32_t rotate(int32_t id, D3DXMATRIX* (*rotation)(D3DXMATRIX*, float), float angle, int32_t order) {
    EntitySlot* e = UsedEntity(id);
    if (!e)
        return 0;
    D3DXMATRIX r, turned;
    rotation(&r, angle);
    // Non-zero order turns about the world axis, zero about the entity's own.
    if (order)
        D3DXMatrixMultiply(&turned, &e->RotationMatrix, &r);
    else
        D3DXMatrixMultiply(&turned, &r, &e->RotationMatrix);
    e->RotationMatrix = turned;
    qx::markDirty(*e);
    return 1;
}

} // namespace

int32_t Entity_SetPosition(int32_t id, float x, float y, float z) {
    return setVector(id, &EntitySlot::Position, x, y, z);
}

int32_t Entity_GetPosition(int32_t id, float* x, float* y, float* z) {
    return getVector(id, &EntitySlot::Position, x, y, z);
}

int32_t Entity_SetScale(int32_t id, float x, float y, float z) {
    return setVector(id, &EntitySlot::Scale, x, y, z);
}

int32_t Entity_GetScale(int32_t id, float* x, float* y, float* z) {
    return getVector(id, &EntitySlot::Scale, x, y, z);
}

int32_t Entity_SetRotation(int32_t id, float x, float y, float z) {
    if (!setVector(id, &EntitySlot::Rotation, x, y, z))
        return 0;
    D3DXMatrixRotationYawPitchRoll(&TheEntities.Records[id].RotationMatrix, y, x, z);
    return 1;
}

int32_t Entity_GetRotation(int32_t id, float* x, float* y, float* z) {
    if (!UsedEntity(id)) {
        AddLog("ENTITY MANAGER : Entity_GetRotation : Bad entity index %d", id);
        return 0;
    }
    return getVector(id, &EntitySlot::Rotation, x, y, z);
}

int32_t Entity_RotateX(int32_t id, float angle, int32_t order) {
    return rotate(id, D3DXMatrixRotationX, angle, order);
}

int32_t Entity_RotateY(int32_t id, float angle, int32_t order) {
    return rotate(id, D3DXMatrixRotationY, angle, order);
}

int32_t Entity_RotateZ(int32_t id, float angle, int32_t order) {
    return rotate(id, D3DXMatrixRotationZ, angle, order);
}

int32_t Entity_MoveRelative(int32_t id, float a, float b, float c) {
    EntitySlot* e = UsedEntity(id);
    if (!e) {
        AddLog("ENTITY MANAGER : Entity_MoveRelative : Index out of range => %d", id);
        return 0;
    }
    const D3DXMATRIX& r = e->RotationMatrix;
    const float amounts[3] = {c, b, a}; // along the local x, y and z axes: rows 1, 2, 3
    for (int row = 0; row < 3; ++row)
        if (amounts[row] != 0) {
            e->Position.x += amounts[row] * r.m[row][0];
            e->Position.y += amounts[row] * r.m[row][1];
            e->Position.z += amounts[row] * r.m[row][2];
        }
    qx::markDirty(*e);
    return 1;
}

int32_t Entity_SetMatrix(int32_t id, const D3DXMATRIX* matrix) {
    EntitySlot* e = UsedEntity(id);
    if (!e || !matrix)
        return 0;
    e->WorldMatrix = e->RotationMatrix = *matrix;
    e->Position = {matrix->_41, matrix->_42, matrix->_43};
    e->RotationMatrix._41 = e->RotationMatrix._42 = e->RotationMatrix._43 = 0;
    qx::markDirty(*e);
    return 1;
}

int32_t Entity_GetMatrix(int32_t id, D3DXMATRIX* matrix) {
    const EntitySlot* e = UsedEntity(id);
    if (!e || !matrix)
        return 0;
    *matrix = e->WorldMatrix;
    return 1;
}

int32_t Entity_SetRotationMatrix(int32_t id, const D3DXMATRIX* matrix) {
    EntitySlot* e = UsedEntity(id);
    if (!e || !matrix)
        return 0;
    e->RotationMatrix = *matrix; // reaches the world matrix at the next rebuild
    return 1;
}

int32_t Entity_GetRotationMatrix(int32_t id, D3DXMATRIX* matrix) {
    const EntitySlot* e = UsedEntity(id);
    if (!e || !matrix)
        return 0;
    *matrix = e->RotationMatrix;
    return 1;
}

int32_t Entity_SetRotationAxis(int32_t id, int32_t mode) {
    EntitySlot* e = UsedEntity(id);
    if (!e) {
        AddLog("ENTITY MANAGER : Entity_SetRotationAxis : Bad entity index %d", id);
        return 0;
    }
    e->RotationAxis = mode;
    return 1;
}

int32_t QXUtils_SetSettings(int32_t id, const D3DXVECTOR3* position, const D3DXVECTOR3* rotation,
                            const D3DXVECTOR3* scale) {
    EntitySlot* e = UsedEntity(id);
    if (!e || !position || !rotation || !scale)
        return 1;
    e->Position = *position;
    e->Rotation = *rotation;
    e->Scale = *scale;
    qx::markDirty(*e);
    return 1;
}

int32_t Entity_Enable(int32_t id, int32_t on) {
    EntitySlot* e = UsedEntity(id);
    if (!e)
        return 0;
    e->Enabled = on != 0;
    return 1;
}

int32_t Entity_SetCullingMode(int32_t id, int32_t mode) {
    EntitySlot* e = UsedEntity(id);
    if (!e)
        return 0;
    e->CullMode = mode;
    return 1;
}

int32_t Entity_SetAlphaTest(int32_t id, int32_t enable, int32_t reference) {
    EntitySlot* e = UsedEntity(id);
    if (!e) {
        AddLog("ENTITY MANAGER : Entity_SetAlphaTest : Bad entity index %d", id);
        return 0;
    }
    e->AlphaTest = enable;
    e->AlphaRef = reference;
    return 1;
}

int32_t Entity_EnableFrustumCulling(int32_t id, int32_t on) {
    EntitySlot* e = UsedEntity(id);
    if (!e)
        return 0;
    e->FrustumCulling = on;
    return 1;
}

int32_t Entity_IsVisible(int32_t id) {
    const EntitySlot* e = UsedEntity(id);
    return e ? e->Visible : -1;
}

int32_t Entity_ShowBoundingBox(int32_t id, int32_t box, int32_t bones) {
    EntitySlot* e = UsedEntity(id);
    if (!e) {
        AddLog("ENTITY MANAGER : Entity index out of range -> %d ", id);
        return 0;
    }
    e->ShowBoundingBox = std::abs(box);
    e->ShowBoneBoxes = std::abs(bones);
    return 1;
}

int32_t Entity_GetGroupNumber(int32_t id) {
    const EntitySlot* e = UsedEntity(id);
    return e ? e->GroupCount : 0;
}

int32_t Entity_GetMaterialCount(int32_t id) {
    const EntitySlot* e = UsedEntity(id);
    if (!e) {
        AddLog("ENTITY MANAGER : Entity index out of bound !");
        return 0;
    }
    return e->GroupCount;
}

namespace {

EntityGroup* groupOf(int32_t id, int32_t group) {
    EntitySlot* e = UsedEntity(id);
    return e && e->Groups && group >= 0 && group < e->GroupCount ? &e->Groups[group] : nullptr;
}

int32_t setGroupField(int32_t id, int32_t EntityGroup::*field, int32_t value, int32_t group) {
    EntitySlot* e = UsedEntity(id);
    if (!e)
        return 0;
    if (e->Kind == kKindMD2)
        group = 0;
    if (group == -1) {
        for (int32_t g = 0; g < e->GroupCount; ++g)
            e->Groups[g].*field = value;
    } else if (EntityGroup* g = groupOf(id, group)) {
        g->*field = value;
    }
    return 1;
}

} // namespace

int32_t Entity_GetMaterial(int32_t id, int32_t group) {
    const EntityGroup* g = groupOf(id, group);
    return g ? g->Material : 0;
}

int32_t Entity_GetTexture(int32_t id, int32_t group) {
    const EntityGroup* g = groupOf(id, group);
    return g ? g->Texture : 0;
}

int32_t Entity_SetMaterial(int32_t id, int32_t material, int32_t group) {
    return setGroupField(id, &EntityGroup::Material, material, group);
}

int32_t Entity_SetTexture(int32_t id, int32_t texture, int32_t group) {
    return setGroupField(id, &EntityGroup::Texture, texture, group);
}

int32_t Entity_SetSphereMapping(int32_t id, int32_t on, int32_t value, int32_t group) {
    EntityGroup* g = groupOf(id, group);
    if (!g)
        return 0;
    g->SphereMap = on ? value : 0;
    return 1;
}

int32_t Entity_SetShadowOptions(const D3DXPLANE*, const D3DXVECTOR3*, float) {
    return 1;
}

int32_t Entity_GetLookAtPoint(int32_t id, int32_t, float* x, float* y, float* z) {
    if (UsedEntity(id))
        return 1;
    AddLog("ENTITY MANAGER : Entity_GetLookAtPoint : Bad entity index %d", id);
    if (x && y && z)
        *x = *y = *z = 0;
    return 0;
}
