// MDL sequences: setting one, the per-frame update with loop and play-once, the studio
// format's compressed value streams, posing the bones, and the bounds from a pose.
#include "MDLModels.h"

#include "device/Maths.h"
#include "device/QxDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {
namespace {

// One value stream inside its block: runs of a (valid, total) header and valid values. Every
// read outside the block gives 0, so a damaged stream poses oddly but never reads outside.
class ValueStream {
public:
    ValueStream(const uint8_t* at, const uint8_t* end) : at_(at), end_(end) {}

    // Moves to the run that holds frame k; k becomes the frame's place inside that run.
    void seekFrame(int32_t& k) {
        while (inside(0) && total() <= k) {
            k -= total();
            at_ += 2 * (size_t(valid()) + 1);
        }
    }
    int32_t valid() const { return inside(0) ? at_[0] : 0; }
    int32_t total() const { return inside(0) ? at_[1] : 0; }
    // Entry i of the run: 0 is the header, 1 ... valid the values (later ones run on into the
    // next run, as the format's readers do).
    float entry(int32_t i) const {
        if (!inside(size_t(i)))
            return 0;
        int16_t value;
        std::memcpy(&value, at_ + 2 * size_t(i), 2);
        return float(value);
    }

private:
    bool inside(size_t i) const { return at_ && at_ + 2 * i + 2 <= end_ && at_ + 2 * i >= at_; }
    const uint8_t* at_;
    const uint8_t* end_;
};

float decodePosition(ValueStream e, int32_t k, float s) {
    e.seekFrame(k);
    int32_t valid = e.valid(), total = e.total();
    if (valid > k)
        return valid > k + 1 ? (1 - s) * e.entry(k + 1) + s * e.entry(k + 2) : e.entry(k + 1);
    return total <= k + 1 ? (1 - s) * e.entry(valid) + s * e.entry(valid + 2) : e.entry(valid);
}

void decodeAngles(ValueStream e, int32_t k, float& angle1, float& angle2) {
    e.seekFrame(k);
    int32_t valid = e.valid(), total = e.total();
    if (valid > k) {
        angle1 = e.entry(k + 1);
        angle2 = valid > k + 1 ? e.entry(k + 2) : total > k + 1 ? angle1 : e.entry(valid + 2);
    } else {
        angle1 = e.entry(valid);
        angle2 = total > k + 1 ? angle1 : e.entry(valid + 2);
    }
}

uint16_t streamOffset(const uint8_t* record, int j) {
    uint16_t offset;
    std::memcpy(&offset, record + 2 * j, 2);
    return offset;
}

void poseBone(const MdlBone& bone, const uint8_t* record, const uint8_t* end, int32_t frame, float s,
              float* position, D3DXQUATERNION& rotation) {
    float angle1[3], angle2[3];
    for (int j = 0; j < 3; ++j) {
        position[j] = bone.Value[j];
        angle1[j] = angle2[j] = bone.Value[j + 3];
        if (!record)
            continue;
        if (uint16_t offset = streamOffset(record, j))
            position[j] += decodePosition({record + offset, end}, frame, s) * bone.Scale[j];
        if (uint16_t offset = streamOffset(record, j + 3)) {
            decodeAngles({record + offset, end}, frame, angle1[j], angle2[j]);
            angle1[j] = bone.Value[j + 3] + angle1[j] * bone.Scale[j + 3];
            angle2[j] = bone.Value[j + 3] + angle2[j] * bone.Scale[j + 3];
        }
    }
    if (std::equal(angle1, angle1 + 3, angle2)) {
        EulerToQuaternion(angle1, &rotation.x);
        return;
    }
    D3DXQUATERNION q1, q2;
    EulerToQuaternion(angle1, &q1.x);
    EulerToQuaternion(angle2, &q2.x);
    D3DXQuaternionSlerp(&rotation, &q1, &q2, s);
}

void combineBones(EntitySlot& e, const ActorModel& m) {
    for (int32_t b = 0; b < m.BoneCount && b < e.BoneCount; ++b) {
        D3DXMATRIX local;
        const D3DXQUATERNION* q = reinterpret_cast<const D3DXQUATERNION*>(e.BoneRotations + 4 * b);
        D3DXMatrixRotationQuaternion(&local, q);
        local._41 = e.BonePositions[3 * b];
        local._42 = e.BonePositions[3 * b + 1];
        local._43 = e.BonePositions[3 * b + 2];
        if (e.BoneOverrides) {
            const EntityBoneOverride& o = e.BoneOverrides[b];
            if (o.UseMatrix) {
                if (o.Combine)
                    D3DXMatrixMultiply(&local, &o.Matrix, &local);
                else
                    local = o.Matrix;
            }
            if (o.UseOffset) {
                D3DXMATRIX t;
                D3DXMatrixTranslation(&t, o.Offset.x, o.Offset.y, o.Offset.z);
                D3DXMatrixMultiply(&local, &t, &local);
            }
        }
        // Parents come before their children (checked at load).
        int32_t parent = m.Bones[b].Parent;
        if (parent < 0)
            e.BoneMatrices[b] = local;
        else
            D3DXMatrixMultiply(&e.BoneMatrices[b], &local, &e.BoneMatrices[parent]);
    }
}

// Wraps like the loop of repeated steps would, in one step: below 0 by the frame count,
// at or past the last frame by (frame count - 1).
float wrapLooping(float key, int32_t frames) {
    double k = key;
    if (k < 0)
        k += (std::floor(-k / frames) + 1) * frames;
    const double last = frames - 1;
    if (k >= last)
        k -= (std::floor((k - last) / last) + 1) * last;
    return float(std::clamp(k, 0.0, last));
}

} // namespace

void SetupMDLBones(EntitySlot& e, float key) {
    const ActorModel* m = UsedMDLModel(e.MDLModel);
    if (!m || !e.BoneMatrices || !e.BonePositions || !e.BoneRotations)
        return;
    if (!std::isfinite(key) || key < 0)
        key = 0;
    int32_t frame = int32_t(std::min(key, 1e9f));
    float s = key - float(frame);
    const uint8_t* end = nullptr;
    const uint8_t* records = MDLAnimationData(*m, e.Animation, &end);
    for (int32_t b = 0; b < m->BoneCount && b < e.BoneCount; ++b) {
        const uint8_t* record = records ? records + kMdlAnimationRecord * size_t(b) : nullptr;
        D3DXQUATERNION rotation;
        poseBone(m->Bones[b], record, end, frame, s, e.BonePositions + 3 * b, rotation);
        std::memcpy(e.BoneRotations + 4 * b, &rotation, sizeof rotation);
    }
    combineBones(e, *m);
}

} // namespace qx

using qx::TheEntities;

namespace {

EntitySlot* mdlEntity(int32_t id) {
    EntitySlot* e = TheEntities.InUse(id);
    return e && e->Kind == kKindMDL && qx::UsedMDLModel(e->MDLModel) ? e : nullptr;
}

void useSequence(EntitySlot& e, const ActorModel& m, int32_t sequence) {
    e.Animation = sequence;
    e.AnimData = const_cast<uint8_t*>(qx::MDLAnimationData(m, sequence, nullptr));
    e.KeyFrame = 0;
    e.Speed = 1.0f;
    e.FrameCount = m.Sequences[sequence].FrameCount;
}

} // namespace

int32_t QXUtils_SetSequence(int32_t id, int32_t sequence) {
    EntitySlot* e = mdlEntity(id);
    if (!e)
        return 0;
    const ActorModel& m = qx::TheMDLModels.Records[e->MDLModel];
    if (sequence < 0 || sequence >= m.SequenceCount)
        return 0;
    if (m.Sequences[sequence].Desc->Group != 0 && !qx::MDLAnimationData(m, sequence, nullptr)) {
        AddLog("MDL MANAGER : MDL_SetSequence : Entity %d : This animation sequence was in the "
               "sequences file that couldn't be loaded. Therefore the first animation will be used", id);
        sequence = 0;
    }
    useSequence(*e, m, sequence);
    return 1;
}

int32_t QXUtils_MDLUpdate(int32_t id, float milliseconds) {
    EntitySlot* e = mdlEntity(id);
    if (!e)
        return 0;
    float t = std::isfinite(milliseconds) ? std::min(milliseconds, 1000.0f) : 0;
    if (!e->AnimationFinished)
        e->KeyFrame += t * e->Speed / 1000;
    if (!std::isfinite(e->KeyFrame))
        e->KeyFrame = 0;
    const int32_t last = e->FrameCount - 1;
    if (last <= 0) {
        e->KeyFrame = 0; // a sequence of at most one frame holds still
    } else if (e->PlayOnce == 1) {
        if (e->KeyFrame < 0)
            e->AnimationFinished = 1, e->KeyFrame = 0;
        if (e->KeyFrame >= last)
            e->AnimationFinished = 1, e->KeyFrame = float(last);
    } else if (e->KeyFrame < 0 || e->KeyFrame >= last) {
        e->KeyFrame = qx::wrapLooping(e->KeyFrame, e->FrameCount);
    }
    qx::SetupMDLBones(*e, e->KeyFrame);
    return 1;
}

int32_t MDLSystem_ComputeBoundingVolumes(int32_t id) {
    EntitySlot* e = mdlEntity(id);
    if (!e)
        return 0;
    ActorModel& m = qx::TheMDLModels.Records[e->MDLModel];
    D3DXVECTOR3 lo(9999, 9999, 9999), hi(-9999, -9999, -9999);
    for (int32_t i = 0; i < m.VertexCount; ++i) {
        const float* v = m.VertexBones + 4 * i;
        int32_t bone = int32_t(v[3]);
        D3DXVECTOR3 p(v[0], v[1], v[2]), placed;
        D3DXVec3TransformCoord(&placed, &p, &e->BoneMatrices[bone]);
        lo = {std::min(lo.x, placed.x), std::min(lo.y, placed.y), std::min(lo.z, placed.z)};
        hi = {std::max(hi.x, placed.x), std::max(hi.y, placed.y), std::max(hi.z, placed.z)};
    }
    m.BoxMin = lo;
    m.BoxMax = hi;
    m.SphereCentre = (lo + hi) * 0.5f;
    D3DXVECTOR3 diagonal = hi - lo;
    m.SphereRadius = D3DXVec3Length(&diagonal) * 0.5f;
    m.BoundsComputed = 1;
    return 1;
}
