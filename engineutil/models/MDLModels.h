#pragma once

// Half-Life studio model (MDL) actors: the model table and the MDL kind of entity.
//   MdlFile.cpp       the file read into plain records, every table and index checked
//   MDLLoader.cpp     models: textures (own or "T" file), sequence groups, vertex lists, device loss
//   MDLAnimation.cpp  sequences, the update, value-stream decoding and posing, bounds
//   MDLEntity.cpp     entities: creation, both draw paths, ray tests, the kind row
#include "ActorShaders.h"
#include "BoundingVolumes.h"
#include "Entities.h"
#include "MdlFile.h"

#include "D3D8.h"
#include "D3DXMath.h"

#include <cstddef>
#include <cstdint>

struct MDLSequence {
    const qx::MdlSequenceInfo* Desc;
    int32_t BoneCount;
    int32_t FrameCount;
    char* Label; // 64 bytes
    float Fps;
};

struct MDLTexture {
    int32_t TextureId; // 0 when not loaded
    int32_t Width, Height;
    int32_t DeviceWidth, DeviceHeight;
    int32_t PixelCount;
};

struct MDLSequenceGroup {
    uint8_t* Data; // the whole group file, nullptr when it could not be read
    size_t Size;
};

struct MDLMesh {
    int32_t VertexStart;
    int32_t VertexEnd;
    int32_t TriangleCount;
    int32_t SkinRef;
};

// The bones the shader path's palette holds (c7 on); a model with more is skinned on the CPU.
constexpr int32_t kMDLShaderBones = 28;

// 36 bytes: the shader path's vertex, its last value the bone's palette register offset.
struct MDLVertex {
    float X, Y, Z;
    float NX, NY, NZ;
    float U, V;
    float BoneRegister;
};
static_assert(sizeof(MDLVertex) == 36);

struct MDLSourceVertex {
    int32_t Bone;
    float Position[3];
    float Normal[3];
};

struct ActorModel {
    int32_t Index;
    int32_t Used;
    int32_t UseCount;
    IDirect3DVertexBuffer8* VertexBuffer;
    int32_t MeshCount;
    MDLMesh* Meshes;
    char* FilePath; // 256 bytes
    uint8_t* FileImage;
    uint8_t* TextureImage; // the "T" file's image, or FileImage
    const qx::MdlBone* Bones;
    int32_t BoneCount;
    int32_t ShaderPath; // 1 shader; 0 CPU; while lost, a CPU model's saved buffer size
    int32_t VertexUsage;
    const qx::MdlBoneBox* BoneBoxes;
    int32_t BoneBoxCount;
    int32_t VertexCount;
    int32_t TriangleCount;
    qx::PointerArray<MDLSequenceGroup> SequenceGroups; // groups 1 and up
    qx::PointerArray<MDLTexture> Textures;
    int32_t SequenceCount;
    MDLSequence* Sequences;
    qx::ActorVertex* SkinnedVertices;
    MDLSourceVertex* SourceVertices;
    float* VertexBones; // per vertex: position and bone number
    D3DXVECTOR3 SphereCentre;
    float SphereRadius;
    D3DXVECTOR3 BoxMin;
    D3DXVECTOR3 BoxMax;
    int32_t BoundsComputed;
    size_t FileSize;
    qx::MdlFileData* File; // the checked records the pointers above lead into
};

QX_EXPORT int32_t MDL_OnLostAll();
QX_EXPORT int32_t MDL_OnResetAll();
QX_EXPORT int32_t MDL_Delete(ActorModel* model);
QX_EXPORT int32_t CreateEntity(const char* path, const char* name, int32_t* id, int32_t useModelTextures);
QX_EXPORT int32_t QXUtils_SetSequence(int32_t id, int32_t sequence);
QX_EXPORT int32_t QXUtils_MDLUpdate(int32_t id, float milliseconds);
QX_EXPORT int32_t QXUtils_MDLRender(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection);
QX_EXPORT int32_t MDLSystem_ComputeBoundingVolumes(int32_t id);

namespace qx {

extern Table<ActorModel> TheMDLModels;

ActorModel* UsedMDLModel(int32_t index);
int32_t AllocMDLModel();
// The new model's index, or -1.
int32_t LoadMDLModel(const char* path, int32_t useModelTextures);
int32_t FindMDLModel(const char* path);
void UnloadAllMDLModels();

// The animation records of a sequence for `bones` bones, and the end of the block they lie
// in; nullptr when its group file is missing or too short for them.
const uint8_t* MDLAnimationData(const ActorModel& model, int32_t sequence, const uint8_t** end);

void SetupMDLBones(EntitySlot& e, float key);
int32_t CollideMDLEntity(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                         EntityHitResult* hit, int32_t mode);
// Draws without counting; the triangles drawn.
int32_t DrawMDLEntity(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection);

extern const EntityKindOps kMDLEntityOps;

} // namespace qx
