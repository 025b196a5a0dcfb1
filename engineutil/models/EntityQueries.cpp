// Animation, bone and bound queries over entities, answered by each entity's model kind.
#include "Entities.h"

#include "device/QxDevice.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using qx::UsedEntity;

namespace {

// Passes a null entity through as a null row, so a non-null result also proves that the entity
// exists. Several callers below test only the row for that reason.
const qx::EntityKindOps* opsOf(const EntitySlot* e) {
    return e ? qx::KindOps(e->Kind) : nullptr;
}

// Gives 0 for a missing entity, row or hook, which makes every index fail the callers' range
// checks.
int32_t animationCount(const EntitySlot* e) {
    const qx::EntityKindOps* ops = opsOf(e);
    return ops && ops->AnimationCount ? ops->AnimationCount(*e) : 0;
}

// Checks against the record's own BoneCount, the length of BoneMatrices, and not against the
// model's bone count.
bool boneInRange(const EntitySlot* e, int32_t bone) {
    return e && bone >= 0 && bone < e->BoneCount && e->BoneMatrices;
}

} // namespace

int32_t Entity_SetAnimation(int32_t id, int32_t index) {
    EntitySlot* e = UsedEntity(id);
    if (!e)
        return 0;
    // Cleared before the index is looked at, so even a refused index restarts a finished
    // animation.
    e->AnimationFinished = 0;
    // A kind with its own hook gets the index unchecked and decides the result and the key frame
    // itself.
    if (const qx::EntityKindOps* ops = opsOf(e); ops && ops->SetAnimation)
        return ops->SetAnimation(*e, index);
    // With 5 animations, index 7 selects animation 0 and returns 2; with none, every index ends
    // here.
    if (index < 0 || index >= animationCount(e)) {
        e->Animation = 0;
        e->KeyFrame = 0;
        return 2;
    }
    e->Animation = index;
    e->KeyFrame = 0;
    return 1;
}

int32_t Entity_GetAnimationIndexByName(int32_t id, const char* name) {
    const EntitySlot* e = UsedEntity(id);
    const qx::EntityKindOps* ops = opsOf(e);
    if (!ops || !name || !ops->AnimationName)
        return -1;
    // The match is exact and case-sensitive, and the first of several equal names wins. Animations
    // without a name are skipped.
    for (int32_t i = 0; i < animationCount(e); ++i) {
        const char* candidate = ops->AnimationName(*e, i);
        if (candidate && std::strcmp(candidate, name) == 0)
            return i;
    }
    return -1;
}

int32_t Entity_SetAnimationByName(int32_t id, const char* name) {
    // Tested separately because the name lookup returns -1 for a bad id as well as for an unknown
    // name; callers get 0 for the first and -1 for the second.
    if (!UsedEntity(id)) {
        AddLog("ENTITY MANAGER : Entity_SetAnimationByName : Bad entity index %d", id);
        return 0;
    }
    int32_t index = Entity_GetAnimationIndexByName(id, name);
    if (index < 0) {
        // A null name also arrives here as -1, and it must not reach %s as a null pointer.
        AddLog("ENTITY MANAGER : Entity_SetAnimationByName : Animation %s not found in the "
               "animation array", name ? name : "");
        return -1;
    }
    // The index has just been found in the list, so the result is dropped and success is always 1.
    Entity_SetAnimation(id, index);
    return 1;
}

int32_t Entity_GetAnimationName(int32_t id, int32_t index, char* destination) {
    const EntitySlot* e = UsedEntity(id);
    const qx::EntityKindOps* ops = opsOf(e);
    // Requires e, so that a bad id is reported as a bad index below and not as a wrong format.
    // Past both checks, ops and its AnimationName are known to be set.
    if (e && (!ops || !ops->AnimationName)) {
        AddLog("ENTITY MANAGER : Entity_GetAnimationName : Entity not loaded or wrong format");
        return 0;
    }
    if (!e || !destination || index < 0 || index >= animationCount(e)) {
        AddLog("ENTITY MANAGER : Entity_GetAnimationName : Bad entity or animation index");
        return 0;
    }
    // An animation without a name leaves destination untouched yet still returns 1. Longer names
    // are cut to 255 characters plus the terminator.
    if (const char* name = ops->AnimationName(*e, index))
        std::snprintf(destination, 256, "%s", name);
    return 1;
}

int32_t Entity_GetAnimation(int32_t id) {
    const EntitySlot* e = UsedEntity(id);
    if (!e) {
        AddLog("ENTITY MANAGER : Entity_GetAnimation : Bad entity index");
        return 0;
    }
    // Animation 0 looks the same as the 0 returned for a bad id; only the log tells them apart.
    return e->Animation;
}

int32_t Entity_GetAnimationCount(int32_t id) {
    const EntitySlot* e = UsedEntity(id);
    if (!e) {
        AddLog("ENTITY MANAGER : Entity_GetAnimationCount : Bad entity index");
        return 0;
    }
    return animationCount(e);
}

int32_t Entity_GetAnimationLength(int32_t id, int32_t index) {
    const EntitySlot* e = UsedEntity(id);
    const qx::EntityKindOps* ops = opsOf(e);
    // The index is checked only when the kind has a row. An entity without one skips the check and
    // gets the fallback length of 1.
    if (!e || (ops && (index < 0 || index >= animationCount(e)))) {
        AddLog("ENTITY MANAGER : Entity_GetAnimationLength : Bad entity or animation index");
        return 0;
    }
    return ops && ops->AnimationLength ? ops->AnimationLength(*e, index) : 1;
}

int32_t Entity_SetAnimationLoop(int32_t id, int32_t loop) {
    EntitySlot* e = UsedEntity(id);
    if (!e)
        return 0;
    // Expects 0 or 1: loop 1 stores PlayOnce 0, loop 0 stores 1.
    e->PlayOnce = 1 - loop;
    e->AnimationFinished = 0;
    return 1;
}

int32_t Entity_IsAnimationFinished(int32_t id) {
    const EntitySlot* e = UsedEntity(id);
    return e ? e->AnimationFinished : 0;
}

int32_t Entity_SetSpeed(int32_t id, float speed) {
    EntitySlot* e = UsedEntity(id);
    if (!e) {
        AddLog("ENTITY MANAGER : Entity_SetSpeed : Bad Entity index. out of range");
        return 0;
    }
    // A NaN or infinity is refused and the old speed stays, since it would spread into any key
    // frame computed from it.
    if (!std::isfinite(speed))
        return 0;
    e->Speed = speed;
    return 1;
}

int32_t Entity_SetKeyFrame(int32_t id, float key) {
    EntitySlot* e = UsedEntity(id);
    if (!e)
        return -1;
    // Returns 0 here but -1 for a bad id. A finite key is stored as it is, without a check against
    // the animation's length.
    if (!std::isfinite(key))
        return 0;
    e->KeyFrame = key;
    return 1;
}

int32_t Entity_GetKeyFrame(int32_t id, float* key) {
    const EntitySlot* e = UsedEntity(id);
    if (!e || !key)
        return -1;
    *key = e->KeyFrame;
    const qx::EntityKindOps* ops = opsOf(e);
    // For X entities the stored key may run past the end, so the reported one is folded back: key
    // 250 with length 100 reads as 50. The record keeps 250.
    if (e->Kind == kKindX && ops && e->Animation >= 0 && e->Animation < animationCount(e)) {
        int32_t length = ops->AnimationLength(*e, e->Animation);
        // fmod by zero would return NaN, so a zero length leaves the raw key in place.
        if (length != 0)
            *key = float(std::fmod(double(e->KeyFrame), double(length)));
    }
    return 1;
}

int32_t Entity_SetCustomAnimation(int32_t id, float start, float end) {
    EntitySlot* e = UsedEntity(id);
    if (!e)
        return 0;
    if (!std::isfinite(start) || !std::isfinite(end))
        return 0;
    // The pair 0, 0 is the off switch: it ends the custom range and rewinds to key 0.
    if (start == 0 && end == 0) {
        e->KeyFrame = 0;
        e->CustomAnimation = 0;
        return 1;
    }
    // Playback starts at the range's first key: 10 and 20 set KeyFrame to 10. The two ends are not
    // checked for order or against the animation's length.
    e->CustomStart = e->KeyFrame = start;
    e->CustomEnd = end;
    e->CustomAnimation = 1;
    return 1;
}

int32_t Entity_LoadAdditionalAnimations(int32_t id, const char* path) {
    const EntitySlot* e = UsedEntity(id);
    const qx::EntityKindOps* ops = opsOf(e);
    if (!ops || !ops->LoadAnimations || !path)
        return 0;
    return ops->LoadAnimations(id, path);
}

int32_t Entity_GetBoneCount(int32_t id) {
    const EntitySlot* e = UsedEntity(id);
    if (!e) {
        AddLog("ENTITY MANAGER : Entity index out of bound !");
        return 0;
    }
    return e->BoneCount;
}

int32_t Entity_GetBoneName(int32_t id, int32_t bone, char* destination) {
    const EntitySlot* e = UsedEntity(id);
    const qx::EntityKindOps* ops = opsOf(e);
    if (!e || bone < 0 || !destination)
        return 0;
    // Caught ahead of the general check so that MD2 gets its own message, whichever bone was asked
    // for.
    if (e->Kind == kKindMD2) {
        AddLog("ENTITY MANAGER : Entity_GetBoneName : Wrong bone index, out of range. %d", bone);
        return 0;
    }
    if (!ops || !ops->BoneName) {
        AddLog("ENTITY MANAGER : You want to get one bone name of a non-boned mesh !");
        return 0;
    }
    // Called without a null check, so a kind's row that sets BoneName or BoneParent must set
    // ModelBoneCount too.
    if (bone >= ops->ModelBoneCount(*e))
        return 0;
    if (const char* name = ops->BoneName(*e, bone))
        std::snprintf(destination, 256, "%s", name);
    return 1;
}

int32_t Entity_GetBoneParent(int32_t id, int32_t bone) {
    const EntitySlot* e = UsedEntity(id);
    const qx::EntityKindOps* ops = opsOf(e);
    // The 0 for a refused request is also a valid bone index, so callers should check the bone
    // against the count first.
    if (!ops || !ops->BoneParent || bone < 0 || bone >= ops->ModelBoneCount(*e))
        return 0;
    return ops->BoneParent(*e, bone);
}

int32_t Entity_GetBonePosition(int32_t id, int32_t bone, const D3DXVECTOR3* offset,
                               D3DXVECTOR3* position) {
    const EntitySlot* e = UsedEntity(id);
    // Returns 1 with position unwritten, so a result of 1 alone does not prove that a position was
    // stored.
    if (e && e->Kind == kKindMD2) {
        AddLog("MD2 ENTITY : GetBonePosition, there is no bone in MD2 format");
        return 1;
    }
    if (!boneInRange(e, bone) || !offset || !position)
        return 0;
    // The offset is in the bone's own space, so it turns with the bone; (0, 0, 0) gives the bone's
    // origin.
    D3DXVec3TransformCoord(position, offset, &e->BoneMatrices[bone]);
    // MDL bones are posed in model space; X frames already carry the world matrix.
    if (e->Kind == kKindMDL)
        D3DXVec3TransformCoord(position, position, &e->WorldMatrix);
    return 1;
}

int32_t Entity_GetBoneMatrix(int32_t id, int32_t bone, const D3DXVECTOR3* offset, D3DXMATRIX* matrix) {
    const EntitySlot* e = UsedEntity(id);
    if (e && e->Kind == kKindMD2) {
        AddLog("MD2 ENTITY : GetBoneMatrix MD2 Entity doesn't have any bone !");
        return 1;
    }
    if (!boneInRange(e, bone) || !offset || !matrix)
        return 0;
    // Works on a copy, so placing the bone in the world leaves the entity's pose as it was.
    D3DXMATRIX t, bonePlaced = e->BoneMatrices[bone];
    D3DXMatrixTranslation(&t, offset->x, offset->y, offset->z);
    if (e->Kind == kKindMDL)
        D3DXMatrixMultiply(&bonePlaced, &bonePlaced, &e->WorldMatrix);
    // The translation is applied last, so the offset moves along world axes and does not turn with
    // the bone, unlike in Entity_GetBonePosition. An offset of (0, 0, 5) adds 5 to the matrix's z
    // translation.
    D3DXMatrixMultiply(matrix, &bonePlaced, &t);
    return 1;
}

int32_t Entity_SetBoneMatrix(int32_t id, int32_t bone, const D3DXMATRIX* matrix, int32_t combine,
                             int32_t use) {
    EntitySlot* e = UsedEntity(id);
    if (!e || !matrix || !e->BoneOverrides || bone < 0 || bone >= e->BoneCount)
        return 0;
    // Only records the request: BoneMatrices is not recomputed here, and Offset and UseOffset keep
    // their values. With use 0 the matrix is stored but marked as not in use.
    EntityBoneOverride& o = e->BoneOverrides[bone];
    o.Matrix = *matrix;
    o.Combine = combine;
    o.UseMatrix = use;
    return 1;
}

int32_t Entity_SetBoneRotationMatrix(int32_t id, int32_t bone, const D3DXMATRIX* matrix,
                                     int32_t combine, int32_t use) {
    // Shares the one override per bone with Entity_SetBoneMatrix, so the later call of the two
    // replaces the earlier. Any translation in the matrix is kept.
    return Entity_SetBoneMatrix(id, bone, matrix, combine, use);
}

int32_t Entity_GetBoundingBox(int32_t id, D3DXVECTOR3* min, D3DXVECTOR3* max) {
    const EntitySlot* e = UsedEntity(id);
    const qx::EntityKindOps* ops = opsOf(e);
    if (!e || !min || !max) {
        AddLog("ENTITY MANAGER : Entity_GetBoundingBox : Bad Entity Index. Out of range");
        return 0;
    }
    // The hook's own result is dropped, so 1 means the arguments were accepted, not that a box was
    // written. Callers should preset min and max.
    if (ops && ops->Box)
        ops->Box(*e, *min, *max);
    return 1;
}

int32_t Entity_GetBoundingSphere(int32_t id, D3DXVECTOR3* centre, float* radius) {
    const EntitySlot* e = UsedEntity(id);
    const qx::EntityKindOps* ops = opsOf(e);
    if (!e || !centre || !radius) {
        AddLog("ENTITY MANAGER : Entity_GetBoundingSphere : Bad Entity Index. Out of range");
        return 0;
    }
    // As with the box, centre and radius keep the caller's values when the kind has no Sphere
    // hook, and the result is still 1.
    if (ops && ops->Sphere)
        ops->Sphere(*e, *centre, *radius);
    return 1;
}
