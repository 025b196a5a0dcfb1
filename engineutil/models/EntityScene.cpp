#include "BoundingVolumes.h"
#include "Culling.h"
#include "Entities.h"

#include "device/DeviceState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using qx::TheEntities;
using qx::UsedEntity;

namespace {

void rebuildWorldMatrix(EntitySlot& e) {
    D3DXMATRIX s;
    if (e.RotationAxis) {
        D3DXMatrixScaling(&s, e.Scale.x, e.Scale.y, e.Scale.z);
    } else {
        // Z-up models into the Y-up world: x to -x, y to -z, z to +y.
        s = D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        s._11 = -e.Scale.x;
        s._23 = -e.Scale.z;
        s._32 = e.Scale.y;
        s._44 = 1;
    }
    D3DXMatrixMultiply(&e.WorldMatrix, &s, &e.RotationMatrix);
    e.WorldMatrix._41 = e.Position.x;
    e.WorldMatrix._42 = e.Position.y;
    e.WorldMatrix._43 = e.Position.z;
    e.MatrixDirty = 0;
}

void sendState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state, DWORD value) {
    device->SetRenderState(state, value);
    qx::TheStateCaches.RenderState[state] = int32_t(value);
}

} // namespace

int32_t Scene_SetTimeElapsed(float milliseconds) {
    qx::FrameTime = std::isfinite(milliseconds) ? milliseconds : 0;
    return 1;
}

int32_t Entity_ForceMatrixUpdate(int32_t id) {
    if (EntitySlot* e = UsedEntity(id))
        rebuildWorldMatrix(*e);
    return 1;
}

int32_t Scene_UpdateEntity(int32_t id, int32_t matrixOnly) {
    EntitySlot* e = UsedEntity(id);
    if (!e)
        return 0;
    float& frameTime = qx::FrameTime;
    frameTime = !std::isfinite(frameTime) || frameTime < 0 ? 0 : std::min(frameTime, 1000.0f);
    if (e->MatrixDirty)
        rebuildWorldMatrix(*e);
    if (matrixOnly & 0xFF)
        return 1;
    e->Visible = 1;
    const qx::EntityKindOps* ops = qx::KindOps(e->Kind);
    D3DXVECTOR3 centre;
    float radius;
    if (e->FrustumCulling && ops && ops->Sphere && ops->Sphere(*e, centre, radius)) {
        radius *= std::max({e->Scale.x, e->Scale.y, e->Scale.z});
        if (!qx::IsSphereInFrustum(&centre, &radius, &e->WorldMatrix))
            e->Visible = 0;
    }
    if (e->Speed == 0 || !ops || !ops->Update)
        return 1;
    ops->Update(id);
    return 1;
}

int32_t Scene_UpdateAllEntities(int32_t) {
    return 1;
}

int32_t Scene_RenderEntity(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    EntitySlot* e = UsedEntity(id);
    IDirect3DDevice8* device = qx::CurrentDevice();
    if (!e || !device)
        return 0;
    e->Visible = 1;
    if (!e->Enabled)
        return 0;
    Scene_UpdateEntity(id, 0);
    if (!e->Visible)
        return 0;
    sendState(device, D3DRS_CULLMODE, DWORD(e->CullMode));
    sendState(device, D3DRS_ALPHATESTENABLE, DWORD(e->AlphaTest));
    sendState(device, D3DRS_ALPHAREF, DWORD(e->AlphaRef));
    const qx::EntityKindOps* ops = qx::KindOps(e->Kind);
    if (ops && ops->Render)
        qx::CountPolygons(ops->Render(id, view, projection));
    D3DXVECTOR3 min, max;
    if (e->ShowBoundingBox && ops && ops->Box && ops->Box(*e, min, max))
        BoundingBox_Draw(&min, &max, &e->WorldMatrix, 0xFF00FF00u);
    return 1;
}

int32_t Entity_Render(int32_t id, const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    return Scene_RenderEntity(id, view, projection);
}

int32_t Scene_RenderAllEntities(const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    for (int32_t id = 0; id < TheEntities.Count; ++id)
        if (TheEntities.Records[id].Used && TheEntities.Records[id].Enabled)
            Scene_RenderEntity(id, view, projection);
    return 1;
}

int32_t Entity_AdvancedCollision(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                                 EntityHitResult* hit, int32_t mode) {
    const EntitySlot* e = UsedEntity(id);
    const qx::EntityKindOps* ops = e ? qx::KindOps(e->Kind) : nullptr;
    if (!ops || !ops->Collide || !start || !end || !hit)
        return 0;
    return ops->Collide(id, start, end, hit, mode);
}

int32_t Entity_Collide(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                       float* distance, int32_t mode) {
    EntityHitResult hit{};
    if (!Entity_AdvancedCollision(id, start, end, &hit, mode) && !hit.Hit)
        return 0;
    if (distance)
        *distance = hit.Distance;
    return hit.Hit;
}

namespace {

// Ray tests over every enabled entity in id order: the first hit, or the nearest below 9999.
template <class Test> int32_t sceneWalk(int32_t nearest, Test test) {
    float best = 9999.0f;
    int32_t found = -1;
    for (int32_t id = 0; id < TheEntities.Count; ++id) {
        const EntitySlot& e = TheEntities.Records[id];
        if (!e.Used || !e.Enabled)
            continue;
        float distance = 0;
        if (!test(id, distance))
            continue;
        if (!nearest)
            return id;
        if (distance < best) {
            best = distance;
            found = id;
        }
    }
    return found;
}

} // namespace

int32_t Scene_AdvancedCollision(const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                                EntityHitResult* hit, int32_t mode, int32_t nearest) {
    if (!hit)
        return 0;
    int32_t found = sceneWalk(nearest, [&](int32_t id, float& distance) {
        EntityHitResult record = *hit;
        if (!Entity_AdvancedCollision(id, start, end, &record, mode))
            return false;
        distance = record.Distance;
        return true;
    });
    if (found < 0)
        return 0;
    // The tests keep no state: the chosen entity's test, run again, fills the caller's record.
    Entity_AdvancedCollision(found, start, end, hit, mode);
    return 1;
}

int32_t Scene_Collide(const D3DXVECTOR3* start, const D3DXVECTOR3* end, float* distance,
                      int32_t* entity, int32_t mode, int32_t nearest) {
    int32_t found = sceneWalk(nearest, [&](int32_t id, float& d) {
        return Entity_Collide(id, start, end, &d, mode) != 0;
    });
    if (found < 0)
        return 0;
    float d = 0;
    Entity_Collide(found, start, end, &d, mode);
    if (distance)
        *distance = d;
    if (entity)
        *entity = found;
    return 1;
}
