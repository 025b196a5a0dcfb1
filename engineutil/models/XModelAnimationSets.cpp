// Animation sets as a file gives them: each animation's frame, found by name, and its key
// lists; and a set's length, the time of its last key.
#include "XModelLoading.h"

#include "ModelMemory.h"

#include "ByteReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qx::xload {
namespace {

// A key list's block, drawn on what the file may build before it is made.
template <class Key> Key* newKeys(uint32_t count, const xfile::DataObject& object, LoadContext& c) {
    if (!charge(object, uint64_t(count) * sizeof(Key) + kAllocation, c))
        return nullptr;
    Key* keys = allocate<Key>(count);
    if (!keys)
        refuse(c, kOutOfMemory);
    return keys;
}

template <class Key> void replaceKeys(XKeyList<Key>& list, Key* keys, int32_t count) {
    std::free(list.Keys);
    list.Keys = keys;
    list.Count = count;
}

// One AnimationKey: type, count, then per key a time, a value count and the values. False
// stops the animation: an unknown type, counts the data does not hold, or no memory (which
// refuses the file).
bool loadKeys(const xfile::DataObject& object, XAnimation& animation, LoadContext& c) {
    d3dx::ByteReader r(object.GetData());
    uint32_t type = r.u32(), count = r.u32();
    static const uint32_t kValues[5] = {4, 3, 3, 0, 16};
    if (!r.ok() || type > 4 || kValues[type] == 0)
        return false;
    uint32_t values = kValues[type];
    if (uint64_t(count) * (8 + 4 * values) > r.remaining())
        return false;
    auto next = [&](uint32_t& time, float* out) {
        time = r.u32();
        if (r.u32() != values)
            return false;
        for (uint32_t i = 0; i < values; ++i) {
            uint32_t bits = r.u32();
            std::memcpy(&out[i], &bits, 4);
        }
        return r.ok();
    };
    float v[16];
    uint32_t time = 0;
    if (type == 0) {
        auto* keys = newKeys<XRotationKey>(count, object, c);
        if (!keys)
            return false;
        for (uint32_t k = 0; k < count; ++k) {
            if (!next(time, v))
                return std::free(keys), false;
            keys[k] = {time, v[1], v[2], v[3], v[0]}; // the file writes w first
        }
        replaceKeys(animation.RotationKeys, keys, int32_t(count));
    } else if (type == 1 || type == 2) {
        auto* keys = newKeys<XVectorKey>(count, object, c);
        if (!keys)
            return false;
        for (uint32_t k = 0; k < count; ++k) {
            if (!next(time, v))
                return std::free(keys), false;
            keys[k] = {time, v[0], v[1], v[2]};
        }
        replaceKeys(type == 1 ? animation.ScaleKeys : animation.PositionKeys, keys, int32_t(count));
    } else {
        auto* keys = newKeys<XMatrixKey>(count, object, c);
        if (!keys)
            return false;
        for (uint32_t k = 0; k < count; ++k) {
            if (!next(time, v))
                return std::free(keys), false;
            keys[k].Time = time;
            std::memcpy(&keys[k].Matrix, v, 64);
        }
        replaceKeys(animation.MatrixKeys, keys, int32_t(count));
    }
    return r.ok();
}

bool loadAnimation(const xfile::DataObject& object, LoadContext& c, XAnimationSet& set) {
    if (!charge(object, sizeof(XAnimation) + kAllocation + entryBytes(set.Animations), c))
        return false;
    XAnimation* animation = create<XAnimation>();
    if (!animation || !set.Animations.Push(animation)) {
        delete animation;
        return refuse(c, kOutOfMemory);
    }
    for (const xfile::Child& child : object.Children()) {
        if (!child.Object) {
            // By name, so animations read from another file find this model's frames.
            int32_t frame = FindXFrameByName(modelOf(c), child.ReferenceName.c_str());
            animation->Frame = frame >= 0 ? modelOf(c).Frames[frame] : nullptr;
        } else if (child.Object->GetTypeName() == "AnimationKey" &&
                   !loadKeys(*child.Object, *animation, c)) {
            return false;
        }
    }
    return true;
}

template <class Key> void widenLength(const XKeyList<Key>& list, int32_t& length) {
    if (list.Count > 0)
        length = std::max(length, int32_t(list.Keys[list.Count - 1].Time));
}

} // namespace

void loadAnimationSet(const xfile::DataObject& object, LoadContext& c) {
    if (!charge(object,
                sizeof(XAnimationSet) + kAllocation + nameBytes(object.GetName()) +
                    entryBytes(modelOf(c).AnimationSets),
                c))
        return;
    XAnimationSet* set = create<XAnimationSet>();
    if (!set || !modelOf(c).AnimationSets.Push(set)) {
        delete set;
        refuse(c, kOutOfMemory);
        return;
    }
    if (!object.GetName().empty() && !(set->Name = copyString(object.GetName()))) {
        refuse(c, kOutOfMemory);
        return;
    }
    for (const xfile::Child& child : object.Children())
        if (child.Object && child.Object->GetTypeName() == "Animation" &&
            !loadAnimation(*child.Object, c, *set))
            break;
}

void computeAnimationLength(XAnimationSet& set) {
    set.Length = 0;
    for (XAnimation* a : set.Animations) {
        widenLength(a->PositionKeys, set.Length);
        widenLength(a->ScaleKeys, set.Length);
        widenLength(a->RotationKeys, set.Length);
        widenLength(a->MatrixKeys, set.Length);
    }
}

} // namespace qx::xload
