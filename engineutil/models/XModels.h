#pragma once

// X-file actors: the model table read from .x files through the DirectX-File-style reader and
// the D3DX-style skin-mesh loader, and the per-frame animation and drawing of X entities.
//   XModelLoader.cpp     reading a file into a model, sharing, deleting, X entities made
//   XModelLoading.h      what the loader's files share while a file is read
//   XModelFrames.cpp     frames, their lookup by name, bones bound to them
//   XModelMeshes.cpp     meshes made drawable (rigid, blended, in software), device loss
//   XModelMaterials.cpp  the mesh groups' materials and textures, entities' defaults
//   XModelAnimationSets.cpp  animation sets and their keys as read, their lengths
//   XModelProblems.cpp   refusals and problems told to the log
//   XModelAnimation.cpp  sampling, the frame hierarchy, ray tests
//   XModelDrawing.cpp    the three draw paths and sphere mapping
//   XModelEntity.cpp     the X kind's row of the entity kinds
#include "BoundingVolumes.h"
#include "Entities.h"

#include "D3DXMesh.h"

#include <cstdint>

namespace xfile {
class DataObject;
}

namespace qx {

struct XMeshContainer;

struct ActorFrame {
    D3DXMATRIX LocalMatrix;
    D3DXMATRIX CombinedMatrix;
    D3DXMATRIX FileMatrix;
    ActorFrame* Parent;
    int32_t BoneNumber; // 1-based position in the model's Frames; entity bone BoneNumber - 1
    PointerArray<ActorFrame> Children;
    PointerArray<XMeshContainer> MeshContainers;
    char* Name;
};

using XMeshGroup = EntityGroup;

struct XMeshContainer {
    char* Name;
    ID3DXMesh* Mesh;
    ID3DXSkinMesh* SkinMesh;
    uint32_t* Adjacency;
    ID3DXBuffer* BoneNames;
    ID3DXBuffer* BoneOffsetBuffer;
    ID3DXBuffer* BoneCombinations;
    int32_t BoneCount;
    D3DXMATRIX** BoneMatrixRefs; // per bone, its frame's CombinedMatrix (identity when unbound)
    D3DXMATRIX* BoneOffsets;
    D3DXMATRIX* BoneScratch;
    D3DXATTRIBUTERANGE* AttributeTable;
    int32_t Influences;
    int32_t SubsetCount;
    int32_t HardwareSubsets;
    int32_t Method; // 0 drawn by the device (rigid or blended), 2 skinned in software
    XMeshGroup* Groups;
    int32_t GroupCount;
};

struct XVectorKey {
    uint32_t Time;
    float X, Y, Z;
};

struct XRotationKey {
    uint32_t Time;
    float X, Y, Z, W;
};

struct XMatrixKey {
    uint32_t Time;
    D3DXMATRIX Matrix;
};

template <class Key> struct XKeyList {
    int32_t Count;
    Key* Keys;
};

struct XAnimation {
    ActorFrame* Frame;
    XKeyList<XVectorKey> PositionKeys;
    XKeyList<XVectorKey> ScaleKeys;
    XKeyList<XRotationKey> RotationKeys;
    XKeyList<XMatrixKey> MatrixKeys;
};

struct XAnimationSet {
    char* Name;
    PointerArray<XAnimation> Animations;
    int32_t Length;
};

// The model's frames by name, for the lookups of animations and bones: an open-addressed table
// of positions in Frames (plus one, 0 for an empty slot), each name at its first frame. It
// covers the first Indexed frames; the rest, left by a load that ran out of memory, are
// searched one by one.
struct XFrameNames {
    int32_t* Slots;
    int32_t Capacity; // a power of two, or 0
    int32_t Named;    // slots in use
    int32_t Indexed;
};

struct ActorModelX {
    int32_t Index;
    int32_t Used;
    int32_t UseCount;
    int32_t LoadTextures;
    ActorFrame* Root;
    PointerArray<ActorFrame> Frames;
    XFrameNames FrameNames;
    PointerArray<XMeshContainer> MeshContainers;
    PointerArray<XAnimationSet> AnimationSets;
    PointerArray<XMeshGroup> MeshGroups;
    EntityGroup* GroupDefaults;
    int32_t GroupDefaultCount;
    int32_t CurrentEntity;
    char* FilePath;
    D3DXVECTOR3 Centre;
    float Radius;
    D3DXVECTOR3 BoxMin;
    D3DXVECTOR3 BoxMax;
};

extern Table<ActorModelX> TheXModels;

// The model of an index in use, else nullptr.
ActorModelX* UsedXModel(int32_t index);

int32_t AllocXModel();
int32_t CreateXEntity(const char* path, const char* name, int32_t* id, int32_t useModelTextures);
// The new model's index, or -1.
int32_t LoadXFile(const char* path, int32_t loadTextures);
int32_t LoadXAnimations(int32_t model, const char* path);
int32_t DeleteXModel(int32_t model);
void UnloadAllXModels();
int32_t XModels_OnLost();
int32_t XModels_OnReset();
// The position in Frames of the first frame of that name, or -1.
int32_t FindXFrameByName(const ActorModelX& model, const char* name);
// Adds the frames appended since to FrameNames; false when memory runs out.
bool IndexXFrames(ActorModelX& model);
int32_t GenerateSoftwareMesh(XMeshContainer& container);

// 1 while the second texture stage is set up for sphere mapping.
extern int32_t SphereMapActive;

// Per frame, for one entity (the model's CurrentEntity).
void UpdateXAnimation(float time, ActorModelX& model, XAnimationSet& set, float length);
void CombineXFrameMatrices(ActorModelX& model, ActorFrame* frame, const D3DXMATRIX* parent);
void RenderXEntity(ActorFrame* frame, int32_t* triangles);
int32_t CollideXEntity(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                       EntityHitResult* hit, int32_t mode);

// The X kind's row of the entity kinds.
extern const EntityKindOps kXEntityOps;

} // namespace qx
