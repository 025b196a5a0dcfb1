// MD2 entities: creation on shared models, the looping key-frame update, the two-frame blend
// drawn by the vertex shader or on the CPU, the ray tests, and the MD2 kind's row.
#include "BoundingVolumes.h"
#include "MD2Models.h"
#include "ModelMemory.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "resources/Materials.h"
#include "resources/Textures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qx {
namespace {

// Can be null. frameZero, animationName and animationLength use the result untested, so they need
// an entity whose model is known to exist.
ActorModel2* modelOf(const EntitySlot& e) {
    return UsedMD2Model(e.MD2Model);
}

// Entities share a model, and each holds one count taken in CreateMD2EntityRecord; the last one
// released deletes the model.
void releaseModel(int32_t index) {
    ActorModel2* m = UsedMD2Model(index);
    if (m && --m->UseCount <= 0)
        MD2_Delete(m);
}

// Wraps a key frame into [first, last] as repeated steps of (last - first) would, in one step.
float wrapKeyFrame(float key, float first, float last) {
    // An infinite or NaN key would survive the arithmetic below, and an empty range would divide
    // by zero. A one-frame animation therefore stays on its frame.
    if (!std::isfinite(key) || last <= first)
        return first;
    double length = double(last) - double(first);
    double k = key;
    // With frames 10 to 20, key 47 is 2.7 lengths past the end, so 3 lengths come off and leave
    // 17. Key 4 gains one length and becomes 14. A key equal to last stays.
    if (k > last)
        k -= std::ceil((k - last) / length) * length;
    if (k < first)
        k += std::ceil((first - k) / length) * length;
    return float(std::clamp(k, double(first), double(last))); // rounding of huge keys
}

void update(int32_t id) {
    EntitySlot& e = TheEntities.Records[id];
    const ActorModel2* m = modelOf(e);
    if (!m)
        return;
    const MD2Animation& a = MD2CurrentAnimation(*m, e);
    e.KeyFrame += FrameTime * e.Speed * 0.001f;
    e.KeyFrame = wrapKeyFrame(e.KeyFrame, float(a.First), float(a.Last));
}

void drawWithShader(IDirect3DDevice8* device, const ActorModel2& m, const EntitySlot& e,
                    const MD2Blend& blend, const D3DXMATRIX& view, const D3DXMATRIX& projection) {
    IDirect3DVertexBuffer8* from = m.Frames[blend.Frame].VertexBuffer;
    IDirect3DVertexBuffer8* to = m.Frames[blend.Next].VertexBuffer;
    if (TheActorShaders.MD2VertexShader <= 0 || !from || !to)
        return; // shaders lost and not yet rebuilt
    // Set back to 0 after the draw, so nothing in between may return early.
    if (m.VertexUsage)
        device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
    D3DXMATRIX wvp, t;
    D3DXMatrixMultiply(&wvp, &e.WorldMatrix, &view);
    D3DXMatrixMultiply(&wvp, &wvp, &projection);
    // Each constant register holds four floats, so the matrix fills 0 to 3. D3DX matrices are laid
    // out for row vectors; transposing puts their columns in the registers, ready for dot
    // products.
    D3DXMatrixTranspose(&t, &wvp);
    device->SetVertexShader(DWORD(TheActorShaders.MD2VertexShader));
    device->SetVertexShaderConstant(0, &t, 4);
    float colour[4];
    ActorMaterialColour(e.Groups ? e.Groups[0].Material : 0, colour);
    const float ones[4] = {1, 1, 1, 1};
    const float f = blend.Fraction;
    // The weights of the two frames: a fraction of 0.25 leaves 0.75 for the current frame.
    const float fraction[4] = {f, f, f, f}, rest[4] = {1 - f, 1 - f, 1 - f, 1 - f};
    device->SetVertexShaderConstant(4, colour, 1);
    device->SetVertexShaderConstant(5, ones, 1);
    device->SetVertexShaderConstant(6, ones, 1);
    device->SetVertexShaderConstant(7, fraction, 1);
    device->SetVertexShaderConstant(8, rest, 1);
    device->SetStreamSource(0, from, sizeof(ActorVertex));
    device->SetStreamSource(1, to, sizeof(ActorVertex));
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(m.TriangleCount));
    // Unbinding keeps the second frame's buffer from staying attached to the device for later
    // draws.
    device->SetStreamSource(1, nullptr, 0);
    if (m.VertexUsage)
        device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 0);
}

// The shared buffer holds 1000 triangles: larger models are blended and drawn 1000 at a time.
void drawOnCpu(IDirect3DDevice8* device, const ActorModel2& m, const EntitySlot& e,
               const MD2Blend& blend) {
    IDirect3DVertexBuffer8* buffer = TheActorShaders.MD2DynamicVB;
    if (!buffer)
        return;
    SendActorState(device, D3DRS_LIGHTING, 1);
    const float* p = m.Frames[blend.Frame].Positions;
    const float* q = m.Frames[blend.Next].Positions;
    const int32_t corners = m.TriangleCount * 3;
    const float f = blend.Fraction;
    // The scratch array belongs to the model, so another entity on the same model overwrites it at
    // its next draw. A fraction of 0.25 between 4 and 8 gives 5.
    for (int32_t k = 0; k < corners; ++k) {
        ActorVertex& v = m.SoftwareVertices[k];
        v.X = p[3 * k] + f * (q[3 * k] - p[3 * k]);
        v.Y = p[3 * k + 1] + f * (q[3 * k + 1] - p[3 * k + 1]);
        v.Z = p[3 * k + 2] + f * (q[3 * k + 2] - p[3 * k + 2]);
        // Normals are not blended: one constant unit vector makes directional light fall evenly
        // over the whole model.
        v.NX = 1, v.NY = 0, v.NZ = 0;
    }
    device->SetStreamSource(0, buffer, sizeof(ActorVertex));
    device->SetVertexShader(kActorVertexFormat);
    device->SetTransform(D3DTS_WORLD, &e.WorldMatrix);
    // For 1200 triangles the batches hold 3000 and 600 corners, so no triangle is split.
    for (int32_t start = 0; start < corners; start += kDynamicVertices) {
        int32_t count = std::min(kDynamicVertices, corners - start);
        BYTE* data = nullptr;
        // Discarding gives fresh memory while the device may still be reading the previous batch,
        // so the buffer can be refilled from its start without waiting. A failed lock leaves the
        // remaining batches undrawn.
        if (FAILED(buffer->Lock(0, UINT(count) * sizeof(ActorVertex), &data,
                                D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK)))
            return;
        std::memcpy(data, m.SoftwareVertices + start, size_t(count) * sizeof(ActorVertex));
        buffer->Unlock();
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(count / 3));
    }
}

int32_t render(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    if (!RenderMD2Entity(id, view, projection))
        return 0;
    // A non-zero result above proves the model exists. The count is the model's total, not a tally
    // of what was drawn.
    return modelOf(TheEntities.Records[id])->TriangleCount;
}

const MD2Frame& frameZero(const EntitySlot& e) {
    return modelOf(e)->Frames[0];
}

// Half the diagonal of frame 0's box, in model space: a box of 2 by 4 by 4 has diagonal 6 and
// radius 3. It does not follow the animation.
bool sphere(const EntitySlot& e, D3DXVECTOR3& centre, float& radius) {
    if (!modelOf(e))
        return false;
    const MD2Frame& f = frameZero(e);
    D3DXVECTOR3 diagonal = f.BoxMax - f.BoxMin;
    centre = (f.BoxMin + f.BoxMax) * 0.5f;
    radius = D3DXVec3Length(&diagonal) * 0.5f;
    return true;
}

bool box(const EntitySlot& e, D3DXVECTOR3& min, D3DXVECTOR3& max) {
    if (!modelOf(e))
        return false;
    min = frameZero(e).BoxMin;
    max = frameZero(e).BoxMax;
    return true;
}

int32_t animationCount(const EntitySlot& e) {
    const ActorModel2* m = modelOf(e);
    return m ? m->AnimationCount : 0;
}

const char* animationName(const EntitySlot& e, int32_t index) {
    return modelOf(e)->Animations[index].Name;
}

int32_t animationLength(const EntitySlot& e, int32_t index) {
    const MD2Animation& a = modelOf(e)->Animations[index];
    return a.Last - a.First;
}

int32_t modelBoneCount(const EntitySlot&) {
    return 0;
}

// An index outside the list changes nothing; a valid one starts at its first frame.
int32_t setAnimation(EntitySlot& e, int32_t index) {
    // Without a model the count is 0, so this also guards the lookup below. Refusal is 2 and
    // success 1, so a plain non-zero test cannot tell them apart.
    if (index < 0 || index >= animationCount(e))
        return 2;
    e.Animation = index;
    e.KeyFrame = float(modelOf(e)->Animations[index].First);
    return 1;
}

} // namespace

// An index out of range falls back to animation 0, so the model needs at least one animation.
const MD2Animation& MD2CurrentAnimation(const ActorModel2& model, const EntitySlot& e) {
    int32_t index = e.Animation >= 0 && e.Animation < model.AnimationCount ? e.Animation : 0;
    return model.Animations[index];
}

MD2Blend MD2BlendAt(const ActorModel2& model, const EntitySlot& e) {
    const MD2Animation& a = MD2CurrentAnimation(model, e);
    const int32_t last = model.FrameCount - 1;
    // Keeps both frame indices inside Frames whatever range the animation states. The model must
    // have at least one frame, or the clamp bounds would cross.
    const int32_t first = std::clamp(a.First, 0, last);
    const int32_t end = std::clamp(a.Last, first, last);
    float key = std::isfinite(e.KeyFrame) ? e.KeyFrame : float(first);
    key = std::clamp(key, float(first), float(end));
    int32_t index = int32_t(key);
    float fraction = key - float(index);
    // The step before the end frame blends back to the first. With frames 0 to 10, key 3.25 blends
    // 3 into 4, and key 9.5 blends 9 into 0 by half.
    int32_t next = index < end - 1 ? index + 1 : first;
    return {index, next, fraction};
}

int32_t RenderMD2Entity(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    const EntitySlot* e = TheEntities.InUse(id);
    const ActorModel2* m = e ? modelOf(*e) : nullptr;
    IDirect3DDevice8* device = CurrentDevice();
    if (!m || !device)
        return 0;
    const TextureSlot* texture = UsedTexture(e->Groups ? e->Groups[0].Texture : 0);
    device->SetTexture(0, texture ? texture->Texture : nullptr);
    SendActorBlendStates(device);
    SendActorState(device, D3DRS_CULLMODE, D3DCULL_NONE);
    MD2Blend blend = MD2BlendAt(*m, *e);
    // The CPU path sets only the world transform and relies on the view and projection already on
    // the device; the matrices passed in reach the shader path alone.
    if (m->SoftwareVertices)
        drawOnCpu(device, *m, *e, blend);
    else
        drawWithShader(device, *m, *e, blend, ActorCameraMatrix(device, view, D3DTS_VIEW),
                       ActorCameraMatrix(device, projection, D3DTS_PROJECTION));
    return 1;
}

int32_t CollideMD2Entity(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                         EntityHitResult* hit, int32_t mode) {
    const EntitySlot& e = TheEntities.Records[id];
    const ActorModel2* m = modelOf(e);
    if (!m)
        return 0;
    D3DXVECTOR3 s, t;
    // Moving the segment into the entity's space lets the untransformed bounds be tested. They are
    // frame 0's, whatever the current key frame.
    IntoActorSpace(e.WorldMatrix, *start, *end, s, t);
    D3DXVECTOR3 direction = t - s;
    // Taken before normalising, which overwrites direction.
    float length = D3DXVec3Length(&direction);
    D3DXVec3Normalize(&direction, &direction);
    hit->FaceIndex = hit->FaceValue = 0;
    D3DXVECTOR3 point, normal;
    bool found;
    if (mode == 1) {
        D3DXVECTOR3 centre;
        float radius, along;
        sphere(e, centre, radius);
        found = BoundingSphere2_Test(&s, &direction, &centre, radius, &along, &point, &normal);
    } else {
        D3DXVECTOR3 segment = direction * length;
        found = BoundingBox2_Test(&s, &segment, &m->Frames[0].BoxMin, &m->Frames[0].BoxMax,
                                  nullptr, &point, &normal);
    }
    D3DXVECTOR3 travelled = point - s;
    // The sphere test is given no length, so a hit beyond the segment's end is dropped here. Both
    // lengths are in the entity's space, so scaling in the world matrix does not upset the
    // comparison.
    if (!found || D3DXVec3Length(&travelled) > length) {
        hit->Hit = 0;
        return 0;
    }
    return FillActorHit(*hit, id, e.WorldMatrix, *start, point, normal);
}

int32_t CreateMD2EntityRecord(const char* path, const char* name, int32_t* id, int32_t useModelTextures) {
    if (id)
        *id = 0;
    if (!path || !id)
        return 0;
    AddLog("MD2 SYSTEM : Creating new md2 entity '%s' ('%s') ", path, name ? name : "");
    // A model already loaded from this path is shared, and useModelTextures then has no effect.
    int32_t model = FindMD2Model(path);
    if (model < 0)
        model = LoadMD2Model(path, useModelTextures);
    if (model < 0)
        return 0;
    int32_t created = AllocEntitySlot();
    EntityGroup* groups = allocate<EntityGroup>(1);
    // One branch undoes whatever was obtained. The groups are not yet attached to the entity, so
    // they are freed separately, and free accepts null. The model goes only if no entity counts on
    // it.
    if (created < 0 || !groups || !InitialiseEntity(created, kKindMD2, path, name)) {
        AddLog("MD2 SYSTEM : %s couldn't be loaded: out of memory", path);
        std::free(groups);
        if (created >= 0)
            FreeEntityRecord(created);
        if (TheMD2Models.Records[model].UseCount == 0)
            MD2_Delete(&TheMD2Models.Records[model]);
        return 0;
    }
    ActorModel2& m = TheMD2Models.Records[model];
    ++m.UseCount;
    EntitySlot& e = TheEntities.Records[created];
    e.MD2Model = model;
    e.Groups = groups;
    e.GroupCount = 1;
    groups[0].Texture = m.SkinTexture;
    e.Speed = 1;
    *id = created;
    return 1;
}

// The entries are positional and must follow the field order of EntityKindOps; null marks an
// operation this kind does not supply.
const EntityKindOps kMD2EntityOps = {
    kKindMD2,        CreateEntityMD2, releaseModel, update,         render,
    sphere,          box,             CollideMD2Entity, animationCount, animationName,
    animationLength, modelBoneCount,  nullptr,      nullptr,        nullptr,
    setAnimation,
};

} // namespace qx

int32_t CreateEntityMD2(const char* path, const char* name, int32_t* id, int32_t useModelTextures) {
    return qx::CreateMD2EntityRecord(path, name, id, useModelTextures);
}

// Tests the box of the current key frame, where CollideMD2Entity uses frame 0's, and reports no
// face or normal.
int32_t MD2System_Collide(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end, float* distance) {
    const EntitySlot* e = qx::TheEntities.InUse(id);
    if (!e) {
        AddLog("MD2 SYSTEM COLLIDE : Bad entity index %d", id);
        return 0;
    }
    const ActorModel2* m = e->Kind == kKindMD2 && e->Enabled ? qx::UsedMD2Model(e->MD2Model) : nullptr;
    if (!m || !start || !end || !std::isfinite(e->KeyFrame))
        return 0;
    // Truncates without blending, so key 7.9 tests frame 7. The finite check above is needed
    // because converting NaN or infinity to an integer is undefined.
    int32_t frame = int32_t(e->KeyFrame);
    if (frame < 0 || frame >= m->FrameCount)
        return 0;
    D3DXVECTOR3 s, t, point, normal;
    qx::IntoActorSpace(e->WorldMatrix, *start, *end, s, t);
    D3DXVECTOR3 segment = t - s;
    if (!BoundingBox2_Test(&s, &segment, &m->Frames[frame].BoxMin, &m->Frames[frame].BoxMax, nullptr,
                           &point, &normal))
        return 0;
    D3DXVECTOR3 world;
    // The point returns to world space before measuring, so the distance includes the entity's
    // scale. It is written only on a hit.
    D3DXVec3TransformCoord(&world, &point, &e->WorldMatrix);
    D3DXVECTOR3 reach = world - *start;
    if (distance)
        *distance = D3DXVec3Length(&reach);
    return 1;
}
