// MDL entities: creation on shared models, the bone-palette shader and CPU skinning draws,
// the ray tests against box, sphere and bone boxes, and the MDL kind's row.
#include "MDLModels.h"
#include "ModelMemory.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "resources/Materials.h"
#include "resources/Textures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qx {
namespace {

ActorModel* modelOf(const EntitySlot& e) {
    return UsedMDLModel(e.MDLModel);
}

void releaseModel(int32_t index) {
    ActorModel* m = UsedMDLModel(index);
    if (m && --m->UseCount <= 0)
        MDL_Delete(m);
}

// The group a mesh draws with; a skin reference without one draws untextured with group 0's
// material (or none).
const EntityGroup* meshGroup(const EntitySlot& e, int32_t skinRef) {
    if (skinRef >= 0 && skinRef < e.GroupCount)
        return &e.Groups[skinRef];
    return e.GroupCount > 0 ? &e.Groups[0] : nullptr;
}

void applyTexture(IDirect3DDevice8* device, const EntitySlot& e, int32_t skinRef) {
    const EntityGroup* g = skinRef >= 0 && skinRef < e.GroupCount ? &e.Groups[skinRef] : nullptr;
    const TextureSlot* texture = UsedTexture(g ? g->Texture : 0);
    device->SetTexture(0, texture ? texture->Texture : nullptr);
}

void drawMeshes(IDirect3DDevice8* device, const ActorModel& m, const EntitySlot& e, bool materials) {
    int32_t previous = -1;
    for (int32_t i = 0; i < m.MeshCount; ++i) {
        const MDLMesh& mesh = m.Meshes[i];
        applyTexture(device, e, mesh.SkinRef);
        const EntityGroup* g = meshGroup(e, mesh.SkinRef);
        if (materials && g && g->Material != previous) {
            if (const D3DMATERIAL8* material = MaterialById(g->Material))
                device->SetMaterial(material);
            previous = g->Material;
        }
        if (mesh.TriangleCount > 0)
            device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(mesh.VertexStart), UINT(mesh.TriangleCount));
    }
}

bool drawWithShader(IDirect3DDevice8* device, const ActorModel& m, const EntitySlot& e,
                    const D3DXMATRIX& view, const D3DXMATRIX& projection) {
    const int32_t shader = TheEngineSettings.MDLVertexShader;
    if (shader <= 0 || !m.VertexBuffer)
        return false; // shaders lost and not yet rebuilt
    D3DXMATRIX wvp, t;
    D3DXMatrixMultiply(&wvp, &e.WorldMatrix, &view);
    D3DXMatrixMultiply(&wvp, &wvp, &projection);
    D3DXMatrixTranspose(&t, &wvp);
    device->SetVertexShaderConstant(0, &t, 4);
    const float ones[4] = {1, 1, 1, 1};
    float colour[4];
    ActorMaterialColour(e.GroupCount > 0 ? e.Groups[0].Material : 0, colour);
    device->SetVertexShaderConstant(4, ones, 1);
    device->SetVertexShaderConstant(5, colour, 1);
    device->SetVertexShaderConstant(6, ones, 1);
    float palette[kMDLShaderBones * 12]; // a model with more bones is skinned on the CPU
    for (int32_t b = 0; b < m.BoneCount && b < kMDLShaderBones; ++b) {
        D3DXMATRIX bone;
        D3DXMatrixTranspose(&bone, &e.BoneMatrices[b]);
        std::memcpy(&palette[size_t(b) * 12], &bone, 12 * sizeof(float));
    }
    device->SetVertexShaderConstant(7, palette, DWORD(std::min(m.BoneCount, kMDLShaderBones)) * 3);
    if (m.VertexUsage == int32_t(D3DUSAGE_SOFTWAREPROCESSING))
        device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
    device->SetVertexShader(DWORD(shader));
    device->SetStreamSource(0, m.VertexBuffer, sizeof(MDLVertex));
    drawMeshes(device, m, e, false);
    if (m.VertexUsage == int32_t(D3DUSAGE_SOFTWAREPROCESSING))
        device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 0);
    return true;
}

bool drawOnCpu(IDirect3DDevice8* device, const ActorModel& m, const EntitySlot& e) {
    if (!m.VertexBuffer || !m.SkinnedVertices)
        return false; // released for a device reset
    SendActorState(device, D3DRS_LIGHTING, 1);
    const int32_t count = m.TriangleCount * 3;
    for (int32_t i = 0; i < count; ++i) {
        const MDLSourceVertex& source = m.SourceVertices[i];
        const D3DXMATRIX& bone = e.BoneMatrices[source.Bone];
        ActorVertex& out = m.SkinnedVertices[i];
        D3DXVECTOR3 p(source.Position[0], source.Position[1], source.Position[2]);
        D3DXVECTOR3 n(source.Normal[0], source.Normal[1], source.Normal[2]), placed, turned;
        D3DXVec3TransformCoord(&placed, &p, &bone);
        D3DXVec3TransformNormal(&turned, &n, &bone);
        out.X = placed.x, out.Y = placed.y, out.Z = placed.z;
        out.NX = turned.x, out.NY = turned.y, out.NZ = turned.z;
    }
    BYTE* data = nullptr;
    if (count > 0 && SUCCEEDED(m.VertexBuffer->Lock(0, UINT(count) * sizeof(ActorVertex), &data, D3DLOCK_DISCARD))) {
        std::memcpy(data, m.SkinnedVertices, size_t(count) * sizeof(ActorVertex));
        m.VertexBuffer->Unlock();
    }
    device->SetTransform(D3DTS_WORLD, &e.WorldMatrix);
    device->SetVertexShader(kActorVertexFormat);
    device->SetStreamSource(0, m.VertexBuffer, sizeof(ActorVertex));
    drawMeshes(device, m, e, true);
    return true;
}

// The scene's draw: the model, then its hit boxes when the entity shows them.
int32_t render(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    int32_t triangles = DrawMDLEntity(id, view, projection);
    const EntitySlot& e = TheEntities.Records[id];
    const ActorModel* m = modelOf(e);
    for (int32_t i = 0; m && e.ShowBoneBoxes && e.BoneMatrices && i < m->BoneBoxCount; ++i) {
        const MdlBoneBox& b = m->BoneBoxes[i];
        D3DXVECTOR3 lo(b.Min[0], b.Min[1], b.Min[2]), hi(b.Max[0], b.Max[1], b.Max[2]);
        D3DXMATRIX placement;
        D3DXMatrixMultiply(&placement, &e.BoneMatrices[b.Bone], &e.WorldMatrix);
        BoundingBox_Draw(&lo, &hi, &placement, 0xFF773355u);
    }
    return triangles;
}

bool sphere(const EntitySlot& e, D3DXVECTOR3& centre, float& radius) {
    const ActorModel* m = modelOf(e);
    if (!m || !m->BoundsComputed)
        return false;
    centre = m->SphereCentre;
    radius = m->SphereRadius;
    return true;
}

bool box(const EntitySlot& e, D3DXVECTOR3& min, D3DXVECTOR3& max) {
    const ActorModel* m = modelOf(e);
    if (!m)
        return false;
    min = m->BoxMin;
    max = m->BoxMax;
    return true;
}

void update(int32_t id) {
    QXUtils_MDLUpdate(id, FrameTime);
}

int32_t animationCount(const EntitySlot& e) {
    const ActorModel* m = modelOf(e);
    return m ? m->SequenceCount : 0;
}

const char* animationName(const EntitySlot& e, int32_t index) {
    return modelOf(e)->Sequences[index].Label;
}

int32_t animationLength(const EntitySlot& e, int32_t index) {
    return modelOf(e)->Sequences[index].FrameCount;
}

int32_t modelBoneCount(const EntitySlot& e) {
    const ActorModel* m = modelOf(e);
    return m ? m->BoneCount : 0;
}

const char* boneName(const EntitySlot& e, int32_t bone) {
    return modelOf(e)->Bones[bone].Name;
}

int32_t boneParent(const EntitySlot& e, int32_t bone) {
    return modelOf(e)->Bones[bone].Parent;
}

// The sequence export refuses an index outside the list; Entity_SetAnimation answers 1 anyway.
int32_t setAnimation(EntitySlot& e, int32_t index) {
    QXUtils_SetSequence(e.Index, index);
    return 1;
}

// The first bone box the segment (lengthened 50 times, then cut to its own length) enters.
bool hitBoneBoxes(const EntitySlot& e, const ActorModel& m, const D3DXVECTOR3& start,
                  const D3DXVECTOR3& end, D3DXVECTOR3& point, D3DXVECTOR3& normal, int32_t& bone) {
    for (int32_t i = 0; i < m.BoneBoxCount; ++i) {
        const MdlBoneBox& b = m.BoneBoxes[i];
        const D3DXMATRIX& placement = e.BoneMatrices[b.Bone];
        D3DXVECTOR3 s, t;
        IntoActorSpace(placement, start, end, s, t);
        D3DXVECTOR3 d = t - s;
        float l = D3DXVec3Length(&d);
        D3DXVec3Normalize(&d, &d);
        D3DXVECTOR3 segment = d * (50 * l), p, n;
        D3DXVECTOR3 lo(b.Min[0], b.Min[1], b.Min[2]), hi(b.Max[0], b.Max[1], b.Max[2]);
        if (!BoundingBox2_Test(&s, &segment, &lo, &hi, nullptr, &p, &n))
            continue;
        D3DXVECTOR3 travelled = p - s;
        if (D3DXVec3Length(&travelled) > l)
            return false;
        D3DXVec3TransformCoord(&point, &p, &placement);
        D3DXVec3TransformNormal(&normal, &n, &placement);
        bone = b.Bone;
        return true;
    }
    return false;
}

} // namespace

int32_t DrawMDLEntity(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    EntitySlot* e = TheEntities.InUse(id);
    ActorModel* m = e && e->Kind == kKindMDL ? modelOf(*e) : nullptr;
    IDirect3DDevice8* device = CurrentDevice();
    if (!m || !device || !e->BoneMatrices)
        return 0;
    if (!m->BoundsComputed)
        MDLSystem_ComputeBoundingVolumes(id);
    SendActorBlendStates(device);
    bool drawn = m->ShaderPath == 1
                     ? drawWithShader(device, *m, *e, ActorCameraMatrix(device, view, D3DTS_VIEW),
                                      ActorCameraMatrix(device, projection, D3DTS_PROJECTION))
                     : drawOnCpu(device, *m, *e);
    return drawn ? m->TriangleCount : 0;
}

int32_t CollideMDLEntity(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                         EntityHitResult* hit, int32_t mode) {
    const EntitySlot& e = TheEntities.Records[id];
    const ActorModel* m = modelOf(e);
    if (!m || !e.BoneMatrices)
        return 0;
    D3DXVECTOR3 s, t;
    IntoActorSpace(e.WorldMatrix, *start, *end, s, t);
    hit->FaceIndex = hit->FaceValue = 0;
    D3DXVECTOR3 dir = t - s;
    float length = D3DXVec3Length(&dir);
    D3DXVec3Normalize(&dir, &dir);
    D3DXVECTOR3 point, normal;
    bool found = false;
    if (mode == 0) {
        D3DXVECTOR3 segment = dir * length;
        found = BoundingBox2_Test(&s, &segment, &m->BoxMin, &m->BoxMax, nullptr, &point, &normal);
    } else if (mode == 1) {
        float along = 0;
        found = BoundingSphere2_Test(&s, &dir, &m->SphereCentre, m->SphereRadius, &along, &point, &normal);
    } else {
        int32_t bone = 0;
        found = hitBoneBoxes(e, *m, s, t, point, normal, bone);
        if (found)
            hit->Bone = bone;
    }
    D3DXVECTOR3 travelled = point - s;
    if (!found || (mode <= 1 && D3DXVec3Length(&travelled) > length)) {
        hit->Hit = 0;
        return 0;
    }
    return FillActorHit(*hit, id, e.WorldMatrix, *start, point, normal);
}

namespace {

bool allocateBones(EntitySlot& e, int32_t bones) {
    e.BoneCount = bones;
    size_t n = size_t(std::max(bones, 1));
    e.BoneMatrices = allocate<D3DXMATRIX>(n);
    e.BonePositions = allocate<float>(n * 3);
    e.BoneRotations = allocate<float>(n * 4);
    e.BoneOverrides = allocate<EntityBoneOverride>(n);
    if (!e.BoneMatrices || !e.BonePositions || !e.BoneRotations || !e.BoneOverrides)
        return false;
    for (size_t b = 0; b < n; ++b) {
        D3DXMatrixIdentity(&e.BoneMatrices[b]);
        D3DXMatrixIdentity(&e.BoneOverrides[b].Matrix);
        e.BoneOverrides[b].Combine = 1;
        e.BoneOverrides[b].Reserved = 1;
    }
    return true;
}

bool makeGroups(EntitySlot& e, const ActorModel& m, int32_t useModelTextures) {
    e.GroupCount = m.Textures.Size();
    e.Groups = allocate<EntityGroup>(size_t(std::max(e.GroupCount, 1)));
    if (!e.Groups)
        return false;
    for (int32_t i = 0; i < e.GroupCount; ++i) {
        e.Groups[i].Texture = useModelTextures ? m.Textures[i]->TextureId : 0;
        e.Groups[i].GroupIndex = i;
    }
    return true;
}

} // namespace

int32_t CreateMDLEntity(const char* path, const char* name, int32_t* id, int32_t useModelTextures) {
    if (id)
        *id = 0;
    if (!path || !id)
        return 0;
    int32_t model = FindMDLModel(path);
    if (model < 0)
        model = LoadMDLModel(path, useModelTextures);
    if (model < 0)
        return 0;
    int32_t created = AllocEntitySlot();
    bool ok = created >= 0 && InitialiseEntity(created, kKindMDL, path, name);
    if (ok) {
        EntitySlot& e = TheEntities.Records[created];
        const ActorModel& m = TheMDLModels.Records[model];
        e.MDLModel = model;
        e.RotationAxis = 0;
        ok = makeGroups(e, m, useModelTextures) && allocateBones(e, m.BoneCount);
    }
    if (!ok) {
        AddLog("MDL MANAGER : '%s' couldn't be loaded: out of memory", path);
        if (created >= 0)
            FreeEntityRecord(created);
        if (TheMDLModels.Records[model].UseCount == 0)
            MDL_Delete(&TheMDLModels.Records[model]);
        return 0;
    }
    ++TheMDLModels.Records[model].UseCount;
    if (TheMDLModels.Records[model].SequenceCount > 0)
        QXUtils_SetSequence(created, 0);
    else
        TheEntities.Records[created].Speed = 1;
    SetupMDLBones(TheEntities.Records[created], 0);
    MDLSystem_ComputeBoundingVolumes(created);
    *id = created;
    return 1;
}

const EntityKindOps kMDLEntityOps = {
    kKindMDL,        CreateEntity,   releaseModel,     update,         render,
    sphere,          box,            CollideMDLEntity, animationCount, animationName,
    animationLength, modelBoneCount, boneName,         boneParent,     nullptr,
    setAnimation,
};

} // namespace qx

int32_t CreateEntity(const char* path, const char* name, int32_t* id, int32_t useModelTextures) {
    return qx::CreateMDLEntity(path, name, id, useModelTextures);
}

int32_t QXUtils_MDLRender(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    EntitySlot* e = qx::TheEntities.InUse(id);
    if (!e || e->Kind != kKindMDL)
        return 0;
    qx::CountPolygons(qx::DrawMDLEntity(id, view, projection));
    return 1;
}
