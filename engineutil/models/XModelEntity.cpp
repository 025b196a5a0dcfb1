// What X entities do for the entity exports: the X kind's row of the entity kinds.
#include "XModels.h"

#include "device/DeviceState.h"
#include "device/Log.h"

#include <cmath>
#include <cstdio>

namespace qx {
namespace {

ActorModelX* modelOf(const EntitySlot& e) {
    return UsedXModel(e.XModel);
}

XAnimationSet* currentSet(const EntitySlot& e) {
    ActorModelX* m = modelOf(e);
    if (!m || e.Animation < 0 || e.Animation >= m->AnimationSets.Size())
        return nullptr;
    return m->AnimationSets[e.Animation];
}

void releaseModel(int32_t index) {
    ActorModelX* m = UsedXModel(index);
    if (m && --m->UseCount <= 0)
        DeleteXModel(index);
}

// The custom range wraps back by its length while beyond its end, and forward while below 0.
void wrapCustomRange(EntitySlot& e) {
    if (e.KeyFrame <= e.CustomEnd)
        return;
    double length = double(e.CustomEnd) - double(e.CustomStart);
    if (length <= 0) {
        e.KeyFrame = e.CustomStart;
        return;
    }
    double k = e.KeyFrame;
    k -= std::ceil((k - e.CustomEnd) / length) * length;
    if (k < 0)
        k += std::ceil(-k / length) * length;
    e.KeyFrame = float(k);
}

void stepKeyFrame(EntitySlot& e) {
    if (!e.AnimationFinished)
        e.KeyFrame += FrameTime * e.Speed * 0.001f;
    if (!std::isfinite(e.KeyFrame))
        e.KeyFrame = 0;
    if (e.CustomAnimation) {
        if (e.PlayOnce == 1 && e.KeyFrame >= e.CustomEnd - 2)
            e.AnimationFinished = 1, e.KeyFrame = e.CustomEnd - 2;
        if (e.PlayOnce == 1 && e.KeyFrame < 0)
            e.AnimationFinished = 1, e.KeyFrame = 0;
        wrapCustomRange(e);
        return;
    }
    const XAnimationSet* set = currentSet(e);
    if (e.PlayOnce != 1 || !set)
        return; // a looping animation wraps when it is sampled
    if (TheLog.LogToDebugger)
        std::fprintf(stderr, "%f \n", double(e.KeyFrame));
    float last = float(set->Length - 1);
    if (e.KeyFrame >= last)
        e.AnimationFinished = 1, e.KeyFrame = last;
    if (e.KeyFrame < 0)
        e.AnimationFinished = 1, e.KeyFrame = 0;
}

void update(int32_t id) {
    EntitySlot& e = TheEntities.Records[id];
    ActorModelX* m = modelOf(e);
    if (!m)
        return;
    m->CurrentEntity = id;
    stepKeyFrame(e);
    if (XAnimationSet* set = currentSet(e))
        UpdateXAnimation(e.KeyFrame, *m, *set, float(set->Length));
    CombineXFrameMatrices(*m, m->Root, &e.WorldMatrix);
}

void sendState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state, DWORD value) {
    device->SetRenderState(state, value);
    TheStateCaches.RenderState[state] = int32_t(value);
}

int32_t render(int32_t id, const D3DXMATRIX*, const D3DXMATRIX*) {
    EntitySlot& e = TheEntities.Records[id];
    ActorModelX* m = modelOf(e);
    IDirect3DDevice8* device = CurrentDevice();
    if (!m || !device)
        return 0;
    sendState(device, D3DRS_ALPHABLENDENABLE, 1);
    sendState(device, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    sendState(device, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    sendState(device, D3DRS_LIGHTING, 1);
    sendState(device, D3DRS_NORMALIZENORMALS, 1);
    // The shared model shows this entity's materials; groups the entity never had keep theirs.
    for (int32_t g = 0; g < std::min(m->MeshGroups.Size(), e.GroupCount); ++g) {
        XMeshGroup& group = *m->MeshGroups[g];
        group.Material = e.Groups[g].Material;
        group.Texture = e.Groups[g].Texture;
        group.Extra = e.Groups[g].Extra;
        group.SphereMap = e.Groups[g].SphereMap;
    }
    // The hierarchy is combined with this entity's matrix right before drawing, also when
    // its animation is stopped, so a shared model never shows another entity's place.
    m->CurrentEntity = id;
    CombineXFrameMatrices(*m, m->Root, &e.WorldMatrix);
    int32_t triangles = 0;
    RenderXEntity(m->Root, &triangles);
    return triangles;
}

bool sphere(const EntitySlot& e, D3DXVECTOR3& centre, float& radius) {
    const ActorModelX* m = modelOf(e);
    if (!m)
        return false;
    centre = m->Centre;
    radius = m->Radius;
    return true;
}

bool box(const EntitySlot& e, D3DXVECTOR3& min, D3DXVECTOR3& max) {
    const ActorModelX* m = modelOf(e);
    if (!m)
        return false;
    min = m->BoxMin;
    max = m->BoxMax;
    return true;
}

int32_t animationCount(const EntitySlot& e) {
    const ActorModelX* m = modelOf(e);
    return m ? m->AnimationSets.Size() : 0;
}

const char* animationName(const EntitySlot& e, int32_t index) {
    return modelOf(e)->AnimationSets[index]->Name;
}

int32_t animationLength(const EntitySlot& e, int32_t index) {
    return modelOf(e)->AnimationSets[index]->Length;
}

int32_t modelBoneCount(const EntitySlot& e) {
    const ActorModelX* m = modelOf(e);
    return m ? m->Frames.Size() : 0;
}

const char* boneName(const EntitySlot& e, int32_t bone) {
    return modelOf(e)->Frames[bone]->Name;
}

int32_t boneParent(const EntitySlot& e, int32_t bone) {
    const ActorFrame* parent = modelOf(e)->Frames[bone]->Parent;
    // A top-level frame hangs on the loader's own root, which is no bone of the file.
    if (!parent || parent == modelOf(e)->Root)
        return -1;
    return parent->BoneNumber - 1;
}

int32_t loadAnimations(int32_t id, const char* path) {
    return LoadXAnimations(TheEntities.Records[id].XModel, path);
}

} // namespace

const EntityKindOps kXEntityOps = {
    kKindX,         CreateXEntity,   releaseModel,    update,         render,
    sphere,         box,             CollideXEntity,  animationCount, animationName,
    animationLength, modelBoneCount, boneName,        boneParent,     loadAnimations,
    nullptr,
};

} // namespace qx
