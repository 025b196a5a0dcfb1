#include "XModels.h"

#include "device/DeviceState.h"
#include "resources/Materials.h"
#include "resources/Textures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {
namespace {

// Quaternions as x, y, z, w with the Hamilton product, for the spline between rotation keys.
D3DXQUATERNION mul(const D3DXQUATERNION& a, const D3DXQUATERNION& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

float qdot(const D3DXQUATERNION& a, const D3DXQUATERNION& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

D3DXQUATERNION scaled(const D3DXQUATERNION& q, float s) {
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

D3DXQUATERNION inverse(const D3DXQUATERNION& q) {
    float n = qdot(q, q);
    return n > 0 ? D3DXQUATERNION(-q.x / n, -q.y / n, -q.z / n, q.w / n) : q;
}

D3DXQUATERNION ln(const D3DXQUATERNION& q) {
    float v = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    float angle = std::atan2(v, q.w);
    float s = v > 1e-7f ? angle / v : 1;
    return {q.x * s, q.y * s, q.z * s, 0};
}

D3DXQUATERNION exp(const D3DXQUATERNION& q) {
    float angle = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    float s = angle > 1e-7f ? std::sin(angle) / angle : 1;
    return {q.x * s, q.y * s, q.z * s, std::cos(angle)};
}

D3DXQUATERNION slerp(const D3DXQUATERNION& a, D3DXQUATERNION b, float t) {
    float c = qdot(a, b);
    if (c < 0) {
        b = scaled(b, -1);
        c = -c;
    }
    float wa = 1 - t, wb = t;
    if (c < 0.9999f) {
        float angle = std::acos(c), s = std::sin(angle);
        wa = std::sin((1 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

D3DXQUATERNION nearer(const D3DXQUATERNION& q, const D3DXQUATERNION& to) {
    return qdot(q, to) < 0 ? scaled(q, -1) : q;
}

// The inner control point of q between its neighbours.
D3DXQUATERNION control(const D3DXQUATERNION& before, const D3DXQUATERNION& q, const D3DXQUATERNION& after) {
    D3DXQUATERNION inv = inverse(q), a = ln(mul(inv, after)), b = ln(mul(inv, before));
    return mul(q, exp(scaled({a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}, -0.25f)));
}

// Spline through four rotation keys, between q1 and q2.
D3DXQUATERNION squad(D3DXQUATERNION q0, const D3DXQUATERNION& q1, D3DXQUATERNION q2,
                     D3DXQUATERNION q3, float t) {
    q0 = nearer(q0, q1);
    q2 = nearer(q2, q1);
    q3 = nearer(q3, q2);
    D3DXQUATERNION a = control(q0, q1, q2), b = control(q1, q2, q3);
    return slerp(slerp(q1, q2, t), slerp(a, b, t), 2 * t * (1 - t));
}

struct KeySpan {
    int32_t Prev = 0, Next = 0;
    float F = 0;
};

// next = the first key later than k, prev the one before it; both the first key when none is.
template <class Key> KeySpan findKeys(const XKeyList<Key>& list, float t, int32_t k, bool sampleFirst) {
    KeySpan s;
    if (sampleFirst)
        return s;
    const Key* found = std::upper_bound(list.Keys, list.Keys + list.Count, k,
                                        [](int32_t value, const Key& key) { return value < int32_t(key.Time); });
    if (found == list.Keys + list.Count)
        return s;
    s.Next = int32_t(found - list.Keys);
    s.Prev = std::max(s.Next - 1, 0);
    float t0 = float(int32_t(list.Keys[s.Prev].Time)), t1 = float(int32_t(list.Keys[s.Next].Time));
    s.F = t0 == t1 ? 0 : (t - t0) / (t1 - t0);
    return s;
}

D3DXQUATERNION quaternion(const XRotationKey& k) {
    return {k.X, k.Y, k.Z, k.W};
}

void applyOverride(const ActorModelX& model, ActorFrame& frame) {
    const EntitySlot* e = UsedEntity(model.CurrentEntity);
    int32_t bone = frame.BoneNumber - 1;
    // Frames added after the entity was made have no override of its own.
    if (!e || !e->BoneOverrides || bone < 0 || bone >= e->BoneCount)
        return;
    const EntityBoneOverride& o = e->BoneOverrides[bone];
    D3DXMATRIX m;
    if (o.UseMatrix) {
        if (o.Combine)
            D3DXMatrixMultiply(&m, &o.Matrix, &frame.LocalMatrix), frame.LocalMatrix = m;
        else
            frame.LocalMatrix = o.Matrix;
    }
    if (o.UseOffset) {
        D3DXMATRIX t;
        D3DXMatrixTranslation(&t, o.Offset.x, o.Offset.y, o.Offset.z);
        D3DXMatrixMultiply(&m, &t, &frame.LocalMatrix);
        frame.LocalMatrix = m;
    }
}

void sampleAnimation(float time, ActorModelX& model, const XAnimation& a, float length) {
    ActorFrame& frame = *a.Frame;
    bool first = length == 0;
    float t = first ? 0 : float(std::fmod(double(time), double(length)));
    int32_t k = int32_t(t);
    if (a.MatrixKeys.Count > 0) {
        KeySpan s = findKeys(a.MatrixKeys, t, k, first);
        frame.LocalMatrix = a.MatrixKeys.Keys[s.F > 0.5f ? s.Next : s.Prev].Matrix;
        applyOverride(model, frame);
        return;
    }
    D3DXMATRIX r, step, product;
    D3DXMatrixIdentity(&r);
    if (a.ScaleKeys.Count > 0) {
        KeySpan s = findKeys(a.ScaleKeys, t, k, first);
        const XVectorKey &p = a.ScaleKeys.Keys[s.Prev], &n = a.ScaleKeys.Keys[s.Next];
        D3DXMatrixScaling(&step, p.X + (n.X - p.X) * s.F, p.Y + (n.Y - p.Y) * s.F, p.Z + (n.Z - p.Z) * s.F);
        D3DXMatrixMultiply(&product, &r, &step), r = product;
    }
    if (a.RotationKeys.Count > 0) {
        const XKeyList<XRotationKey>& keys = a.RotationKeys;
        KeySpan s = findKeys(keys, t, k, first);
        int32_t before = s.Prev == 0 ? keys.Count - 1 : s.Prev - 1;
        int32_t after = s.Next == keys.Count - 1 ? 0 : s.Next + 1;
        D3DXQUATERNION q = squad(quaternion(keys.Keys[before]), quaternion(keys.Keys[s.Prev]),
                                 quaternion(keys.Keys[s.Next]), quaternion(keys.Keys[after]), s.F);
        q.w = -q.w; // the file's rotations turn the other way round
        D3DXMatrixRotationQuaternion(&step, &q);
        D3DXMatrixMultiply(&product, &r, &step), r = product;
    }
    if (a.PositionKeys.Count > 0) {
        KeySpan s = findKeys(a.PositionKeys, t, k, first);
        const XVectorKey &p = a.PositionKeys.Keys[s.Prev], &n = a.PositionKeys.Keys[s.Next];
        D3DXMatrixTranslation(&step, p.X + (n.X - p.X) * s.F, p.Y + (n.Y - p.Y) * s.F, p.Z + (n.Z - p.Z) * s.F);
        D3DXMatrixMultiply(&product, &r, &step);
        frame.LocalMatrix = product;
    } else {
        D3DXMatrixTranslation(&step, frame.FileMatrix._41, frame.FileMatrix._42, frame.FileMatrix._43);
        D3DXMatrixMultiply(&product, &r, &step);
        if (a.ScaleKeys.Count > 0 || a.RotationKeys.Count > 0)
            frame.LocalMatrix = product;
    }
    applyOverride(model, frame);
}

} // namespace

void UpdateXAnimation(float time, ActorModelX& model, XAnimationSet& set, float length) {
    for (ActorFrame* frame : model.Frames)
        frame->LocalMatrix = frame->FileMatrix;
    for (XAnimation* a : set.Animations)
        if (a->Frame)
            sampleAnimation(time, model, *a, length);
}

void CombineXFrameMatrices(ActorModelX& model, ActorFrame* frame, const D3DXMATRIX* parent) {
    D3DXMatrixMultiply(&frame->CombinedMatrix, &frame->LocalMatrix, parent);
    EntitySlot* e = UsedEntity(model.CurrentEntity);
    int32_t bone = frame->BoneNumber - 1;
    if (e && e->BoneMatrices && bone >= 0 && bone < e->BoneCount)
        e->BoneMatrices[bone] = frame->CombinedMatrix;
    for (ActorFrame* child : frame->Children)
        CombineXFrameMatrices(model, child, &frame->CombinedMatrix);
}

int32_t CollideXEntity(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                       EntityHitResult* hit, int32_t mode) {
    const EntitySlot* e = UsedEntity(id);
    const ActorModelX* model = e ? UsedXModel(e->XModel) : nullptr;
    hit->FaceIndex = hit->FaceValue = 0;
    hit->Hit = 0;
    D3DXMATRIX inverse;
    if (!model || mode < 0 || !D3DXMatrixInverse(&inverse, nullptr, &e->WorldMatrix)) {
        float u = hit->BaryU, v = hit->BaryV;
        *hit = EntityHitResult{};
        hit->BaryU = u, hit->BaryV = v;
        return 0;
    }
    D3DXVECTOR3 s, f, p, n;
    D3DXVec3TransformCoord(&s, start, &inverse);
    D3DXVec3TransformCoord(&f, end, &inverse);
    D3DXVECTOR3 d{f.x - s.x, f.y - s.y, f.z - s.z};
    float length = D3DXVec3Length(&d);
    if (length == 0)
        return 0;
    D3DXVECTOR3 u{d.x / length, d.y / length, d.z / length};
    bool found;
    if (mode == 1) {
        float t;
        found = BoundingSphere2_Test(&s, &u, &model->Centre, model->Radius, &t, &p, &n);
    } else {
        found = BoundingBox2_Test(&s, &d, &model->BoxMin, &model->BoxMax, nullptr, &p, &n);
    }
    D3DXVECTOR3 along{p.x - s.x, p.y - s.y, p.z - s.z};
    if (!found || D3DXVec3Length(&along) > length)
        return 0;
    D3DXVec3TransformCoord(&hit->Point, &p, &e->WorldMatrix);
    D3DXVec3TransformNormal(&hit->Normal, &n, &e->WorldMatrix);
    D3DXVec3Normalize(&hit->Normal, &hit->Normal);
    D3DXVECTOR3 travelled{hit->Point.x - start->x, hit->Point.y - start->y, hit->Point.z - start->z};
    hit->Distance = D3DXVec3Length(&travelled);
    hit->Hit = 1;
    hit->HitSet = 1;
    hit->Entity = id;
    hit->Cleared1 = hit->Cleared2 = 0;
    return 1;
}

} // namespace qx
