#pragma once

// Entity family: the entity table, its scene (update, culling, drawing), creation from a model
// file by its first bytes, and the queries over animations, bones, bounds and rays.
//   EntityTable.cpp    the table, creation and destruction, names, placement, drawing state
//   EntityScene.cpp    the update, drawing and the scene ray walks
//   EntityQueries.cpp  animation, bone, bound and ray queries, by model kind
//   EntityKinds.cpp    the model kinds' table: what each kind does for the exports
#include "device/Export.h"
#include "device/Tables.h"

#include "D3D8.h"
#include "D3DXMath.h"

#include <cstddef>
#include <cstdint>

struct EntityGroup {
    int32_t Material;
    int32_t Texture; // 0 none
    int32_t Extra;
    int32_t GroupIndex;
    int32_t SphereMap; // texture of the sphere-mapped second stage, 0 none
};
static_assert(sizeof(EntityGroup) == 20);

struct EntityBoneOverride {
    D3DXMATRIX Matrix;
    D3DXVECTOR3 Offset;
    int32_t UseMatrix;
    int32_t UseOffset;
    int32_t Combine; // 1: Matrix in front of the bone's own transform, 0: instead of it
    int32_t Reserved; // 1 at creation
};

// What every entity ray test fills: 17 fields of 32 bits.
struct EntityHitResult {
    D3DXVECTOR3 Normal;
    D3DXVECTOR3 Point;
    float Distance;
    float BaryU, BaryV;
    uint32_t FaceIndex;
    uint32_t FaceValue;
    int32_t Hit;
    int32_t HitSet; // 1 on a hit
    int32_t Entity;
    int32_t Cleared1, Cleared2; // 0 on a hit
    int32_t Bone;
};
static_assert(sizeof(EntityHitResult) == 68);

enum EntityKind : int32_t { kKindNone = 0, kKindMDL = 1, kKindMD2 = 2, kKindX = 4 };

struct EntitySlot {
    int32_t MDLModel;
    int32_t MD2Model;
    int32_t XModel;
    EntityGroup* Groups;
    int32_t GroupCount;
    int32_t ShowBoneBoxes;
    int32_t ShowBoundingBox;
    float CustomStart;
    float CustomEnd;
    uint8_t CustomAnimation;
    int32_t FrustumCulling;
    int32_t PlayOnce;
    int32_t AnimationFinished;
    int32_t CullMode;
    int32_t MatrixDirty;
    int32_t Index;
    int32_t Enabled;
    int32_t Visible;
    int32_t Used;
    int32_t Kind;
    int32_t RotationAxis;
    char* FilePath; // 256 bytes
    char* Name;     // 256 bytes
    D3DXVECTOR3 Position;
    D3DXVECTOR3 Rotation;
    D3DXVECTOR3 Scale;
    D3DXMATRIX WorldMatrix;
    D3DXMATRIX RotationMatrix;
    D3DXMATRIX* BoneMatrices; // BoneCount, 16-byte aligned
    float* BonePositions;
    float* BoneRotations;
    EntityBoneOverride* BoneOverrides;
    int32_t BoneCount;
    float Speed;
    int32_t FrameCount;
    float KeyFrame;
    int32_t Animation;
    void* AnimData;
    int32_t AlphaTest;
    int32_t AlphaRef;
};

// Creation and destruction
QX_EXPORT int32_t Scene_CreateEntity(const char* path, const char* name, int32_t useModelTextures);
QX_EXPORT int32_t Entity_DuplicateActor(int32_t id, const char* name);
QX_EXPORT int32_t Entity_Destroy(int32_t id);
// destination must hold 256 characters.
QX_EXPORT int32_t Entity_GetName(int32_t id, char* destination);
QX_EXPORT int32_t Entity_SetName(int32_t id, const char* name);
QX_EXPORT int32_t Entity_GetEntityIDByName(const char* name);

// Placement
QX_EXPORT int32_t Entity_SetPosition(int32_t id, float x, float y, float z);
QX_EXPORT int32_t Entity_GetPosition(int32_t id, float* x, float* y, float* z);
QX_EXPORT int32_t Entity_SetScale(int32_t id, float x, float y, float z);
QX_EXPORT int32_t Entity_GetScale(int32_t id, float* x, float* y, float* z);
QX_EXPORT int32_t Entity_SetRotation(int32_t id, float x, float y, float z);
QX_EXPORT int32_t Entity_GetRotation(int32_t id, float* x, float* y, float* z);
QX_EXPORT int32_t Entity_RotateX(int32_t id, float angle, int32_t order);
QX_EXPORT int32_t Entity_RotateY(int32_t id, float angle, int32_t order);
QX_EXPORT int32_t Entity_RotateZ(int32_t id, float angle, int32_t order);
QX_EXPORT int32_t Entity_MoveRelative(int32_t id, float a, float b, float c);
QX_EXPORT int32_t Entity_SetMatrix(int32_t id, const D3DXMATRIX* matrix);
QX_EXPORT int32_t Entity_GetMatrix(int32_t id, D3DXMATRIX* matrix);
QX_EXPORT int32_t Entity_SetRotationMatrix(int32_t id, const D3DXMATRIX* matrix);
QX_EXPORT int32_t Entity_GetRotationMatrix(int32_t id, D3DXMATRIX* matrix);
QX_EXPORT int32_t Entity_SetRotationAxis(int32_t id, int32_t mode);
QX_EXPORT int32_t Entity_ForceMatrixUpdate(int32_t id);
QX_EXPORT int32_t QXUtils_SetSettings(int32_t id, const D3DXVECTOR3* position,
                                      const D3DXVECTOR3* rotation, const D3DXVECTOR3* scale);

// Drawing state
QX_EXPORT int32_t Entity_Enable(int32_t id, int32_t on);
QX_EXPORT int32_t Entity_SetCullingMode(int32_t id, int32_t mode);
QX_EXPORT int32_t Entity_SetAlphaTest(int32_t id, int32_t enable, int32_t reference);
QX_EXPORT int32_t Entity_EnableFrustumCulling(int32_t id, int32_t on);
QX_EXPORT int32_t Entity_IsVisible(int32_t id);
QX_EXPORT int32_t Entity_ShowBoundingBox(int32_t id, int32_t box, int32_t bones);
QX_EXPORT int32_t Entity_GetGroupNumber(int32_t id);
QX_EXPORT int32_t Entity_GetMaterialCount(int32_t id);
QX_EXPORT int32_t Entity_GetMaterial(int32_t id, int32_t group);
QX_EXPORT int32_t Entity_GetTexture(int32_t id, int32_t group);
QX_EXPORT int32_t Entity_SetMaterial(int32_t id, int32_t material, int32_t group);
QX_EXPORT int32_t Entity_SetTexture(int32_t id, int32_t texture, int32_t group);
QX_EXPORT int32_t Entity_SetSphereMapping(int32_t id, int32_t on, int32_t value, int32_t group);

// Frame and drawing
QX_EXPORT int32_t Scene_SetTimeElapsed(float milliseconds);
QX_EXPORT int32_t Scene_UpdateEntity(int32_t id, int32_t matrixOnly);
QX_EXPORT int32_t Scene_UpdateAllEntities(int32_t ignored);
QX_EXPORT int32_t Scene_RenderEntity(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection);
QX_EXPORT int32_t Entity_Render(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection);
QX_EXPORT int32_t Scene_RenderAllEntities(const D3DXMATRIX* view, const D3DXMATRIX* projection);
QX_EXPORT int32_t Entity_SetShadowOptions(const D3DXPLANE* plane, const D3DXVECTOR3* vector, float value);
QX_EXPORT int32_t Entity_GetLookAtPoint(int32_t id, int32_t ignored, float* x, float* y, float* z);

// Animation
QX_EXPORT int32_t Entity_SetAnimation(int32_t id, int32_t index);
QX_EXPORT int32_t Entity_SetAnimationByName(int32_t id, const char* name);
QX_EXPORT int32_t Entity_GetAnimationIndexByName(int32_t id, const char* name);
// destination must hold 256 characters.
QX_EXPORT int32_t Entity_GetAnimationName(int32_t id, int32_t index, char* destination);
QX_EXPORT int32_t Entity_GetAnimation(int32_t id);
QX_EXPORT int32_t Entity_GetAnimationCount(int32_t id);
QX_EXPORT int32_t Entity_GetAnimationLength(int32_t id, int32_t index);
QX_EXPORT int32_t Entity_SetAnimationLoop(int32_t id, int32_t loop);
QX_EXPORT int32_t Entity_IsAnimationFinished(int32_t id);
QX_EXPORT int32_t Entity_SetSpeed(int32_t id, float speed);
QX_EXPORT int32_t Entity_SetKeyFrame(int32_t id, float key);
QX_EXPORT int32_t Entity_GetKeyFrame(int32_t id, float* key);
QX_EXPORT int32_t Entity_SetCustomAnimation(int32_t id, float start, float end);
QX_EXPORT int32_t Entity_LoadAdditionalAnimations(int32_t id, const char* path);

// Bones
QX_EXPORT int32_t Entity_GetBoneCount(int32_t id);
// destination must hold 256 characters.
QX_EXPORT int32_t Entity_GetBoneName(int32_t id, int32_t bone, char* destination);
QX_EXPORT int32_t Entity_GetBoneParent(int32_t id, int32_t bone);
QX_EXPORT int32_t Entity_GetBonePosition(int32_t id, int32_t bone, const D3DXVECTOR3* offset,
                                         D3DXVECTOR3* position);
QX_EXPORT int32_t Entity_GetBoneMatrix(int32_t id, int32_t bone, const D3DXVECTOR3* offset,
                                       D3DXMATRIX* matrix);
QX_EXPORT int32_t Entity_SetBoneMatrix(int32_t id, int32_t bone, const D3DXMATRIX* matrix,
                                       int32_t combine, int32_t use);
QX_EXPORT int32_t Entity_SetBoneRotationMatrix(int32_t id, int32_t bone, const D3DXMATRIX* matrix,
                                               int32_t combine, int32_t use);

// Bounds
QX_EXPORT int32_t Entity_GetBoundingBox(int32_t id, D3DXVECTOR3* min, D3DXVECTOR3* max);
QX_EXPORT int32_t Entity_GetBoundingSphere(int32_t id, D3DXVECTOR3* centre, float* radius);

// Ray tests: start and end are world-space points.
QX_EXPORT int32_t Entity_AdvancedCollision(int32_t id, const D3DXVECTOR3* start,
                                           const D3DXVECTOR3* end, EntityHitResult* hit,
                                           int32_t mode);
QX_EXPORT int32_t Entity_Collide(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                                 float* distance, int32_t mode);
QX_EXPORT int32_t Scene_AdvancedCollision(const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                                          EntityHitResult* hit, int32_t mode, int32_t nearest);
QX_EXPORT int32_t Scene_Collide(const D3DXVECTOR3* start, const D3DXVECTOR3* end, float* distance,
                                int32_t* entity, int32_t mode, int32_t nearest);

namespace qx {

// The entity table. Records move when it grows: hold ids, not pointers, across a creation.
extern Table<EntitySlot> TheEntities;
extern float FrameTime;

// The record of an id in use, else nullptr.
EntitySlot* UsedEntity(int32_t id);

// Hands out the first free record (or a new one) as a fresh entity; -1 when memory runs out.
int32_t AllocEntitySlot();
// Fills the fields every creator sets and copies path and name (over-long ones are cut to
// 255 characters). False when memory runs out.
bool InitialiseEntity(int32_t id, int32_t kind, const char* path, const char* name);
// Frees what the record owns and zeroes it.
void FreeEntityRecord(int32_t id);

// Frees every entity (and so every model); ReleaseAll.
void UnloadAllEntities();

// What each model kind does for the entity exports. Kinds without a row are refused.
struct EntityKindOps {
    int32_t Kind;
    // (path, name, id out, useModelTextures): 1 with the id written, 0.
    int32_t (*Create)(const char* path, const char* name, int32_t* id, int32_t useModelTextures);
    void (*ReleaseModel)(int32_t model); // one user fewer; frees the model with its last
    void (*Update)(int32_t id);          // animation step after the matrix and culling
    // Triangles drawn; view and projection as the caller gave them (nullptr: the device's).
    int32_t (*Render)(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection);
    bool (*Sphere)(const EntitySlot& e, D3DXVECTOR3& centre, float& radius);
    bool (*Box)(const EntitySlot& e, D3DXVECTOR3& min, D3DXVECTOR3& max);
    int32_t (*Collide)(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                       EntityHitResult* hit, int32_t mode);
    // Animations: count, name (nullptr for none), length; the index is checked by the caller.
    int32_t (*AnimationCount)(const EntitySlot& e);
    const char* (*AnimationName)(const EntitySlot& e, int32_t index);
    int32_t (*AnimationLength)(const EntitySlot& e, int32_t index);
    // Bones: count in the model, name (nullptr none), parent, matrix; bone checked by caller.
    int32_t (*ModelBoneCount)(const EntitySlot& e);
    const char* (*BoneName)(const EntitySlot& e, int32_t bone);
    int32_t (*BoneParent)(const EntitySlot& e, int32_t bone);
    int32_t (*LoadAnimations)(int32_t id, const char* path);
    // Entity_SetAnimation's kind part (index unchecked); nullptr: an index outside the list
    // falls back to animation 0 with 2, else key 0 with 1.
    int32_t (*SetAnimation)(EntitySlot& e, int32_t index);
};

// The row of a kind, or nullptr.
const EntityKindOps* KindOps(int32_t kind);

} // namespace qx
