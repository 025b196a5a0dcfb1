#pragma once

// MD2 actors: the model table read from Quake 2 model files, and the MD2 kind of entity.
//   Md2File.cpp     the file read into plain records, every header field checked
//   MD2Loader.cpp   models: loading, sharing, frames and animations, deleting
//   MD2Entity.cpp   entities: creation, key-frame update, both draw paths, ray tests, the kind row
#include "ActorShaders.h"
#include "Entities.h"

#include "D3D8.h"
#include "D3DXMath.h"

#include <cstdint>

struct MD2Frame {
    float* Positions; // software path: 3 x triangle count corner positions
    IDirect3DVertexBuffer8* VertexBuffer; // vertex-shader path
    D3DXVECTOR3 BoxMin;
    D3DXVECTOR3 BoxMax;
    D3DXVECTOR3 SphereCentre;
    float SphereRadius;
};

struct MD2Animation {
    char Name[32];
    int32_t First;
    int32_t Last;
};

struct ActorModel2 {
    int32_t Index;
    int32_t Used;
    int32_t UseCount;
    MD2Frame* Frames;
    qx::ActorVertex* SoftwareVertices; // software path: the corner template, reused per draw
    int32_t AnimationCount;
    int32_t VertexUsage; // 16: the frame buffers want software vertex processing
    uint8_t* FileImage;
    MD2Animation* Animations;
    int32_t SkinTexture;
    const uint8_t* Header; // the start of FileImage
    char* PathCopy;        // 256 bytes
    char* FilePath;        // 256 bytes
    int32_t TriangleCount;
    int32_t FrameCount;
};

QX_EXPORT int32_t CreateEntityMD2(const char* path, const char* name, int32_t* id,
                                  int32_t useModelTextures);
QX_EXPORT int32_t MD2System_Collide(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                                   float* distance);
QX_EXPORT int32_t MD2_Delete(ActorModel2* model);

namespace qx {

extern Table<ActorModel2> TheMD2Models;

// The model of an index in use, else nullptr.
ActorModel2* UsedMD2Model(int32_t index);

int32_t AllocMD2Model();
// The new model's index, or -1 (logged).
int32_t LoadMD2Model(const char* path, int32_t useModelTextures);
// An index in use whose FilePath is exactly the path, else -1.
int32_t FindMD2Model(const char* path);
void UnloadAllMD2Models();

// The frame pair and blend an entity at its key frame draws: both frames inside the current
// animation and the model, whatever the key frame holds.
struct MD2Blend {
    int32_t Frame;
    int32_t Next;
    float Fraction;
};
MD2Blend MD2BlendAt(const ActorModel2& model, const EntitySlot& e);
const MD2Animation& MD2CurrentAnimation(const ActorModel2& model, const EntitySlot& e);

int32_t RenderMD2Entity(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection);
int32_t CollideMD2Entity(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                         EntityHitResult* hit, int32_t mode);

// The MD2 kind's row of the entity kinds.
extern const EntityKindOps kMD2EntityOps;

} // namespace qx
