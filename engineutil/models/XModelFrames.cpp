// The frames of a model: made as the file gives them, found by name through the model's index
// of their names, and the bones of skinned meshes bound to them.
#include "XModelLoading.h"

#include "ModelMemory.h"

#include "device/QxDevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qx {
namespace {

size_t nameSlot(const XFrameNames& index, const char* name) {
    return std::hash<std::string_view>{}(name) & size_t(index.Capacity - 1);
}

// The position of the first frame of that name among those indexed, or -1.
int32_t indexedFrame(const ActorModelX& model, const char* name) {
    const XFrameNames& index = model.FrameNames;
    if (index.Capacity == 0)
        return -1;
    for (size_t slot = nameSlot(index, name);; slot = (slot + 1) & size_t(index.Capacity - 1)) {
        const int32_t position = index.Slots[slot] - 1;
        if (position < 0 || std::strcmp(model.Frames[position]->Name, name) == 0)
            return position;
    }
}

size_t freeSlot(const XFrameNames& index, const char* name) {
    size_t slot = nameSlot(index, name);
    while (index.Slots[slot] != 0)
        slot = (slot + 1) & size_t(index.Capacity - 1);
    return slot;
}

// Twice the room (16 slots at first), the names indexed so far placed again.
bool growFrameNames(ActorModelX& model) {
    XFrameNames& index = model.FrameNames;
    if (index.Capacity >= (1 << 30))
        return false;
    const int32_t capacity = index.Capacity == 0 ? 16 : 2 * index.Capacity;
    XFrameNames grown{allocate<int32_t>(size_t(capacity)), capacity, index.Named, index.Indexed};
    if (!grown.Slots)
        return false;
    for (int32_t i = 0; i < index.Capacity; ++i)
        if (index.Slots[i] != 0)
            grown.Slots[freeSlot(grown, model.Frames[index.Slots[i] - 1]->Name)] = index.Slots[i];
    std::free(index.Slots);
    index = grown;
    return true;
}

} // namespace

namespace xload {

D3DXMATRIX UnboundBone = kIdentity;

ActorFrame* newFrame() {
    ActorFrame* frame = create<ActorFrame>();
    if (frame)
        frame->LocalMatrix = frame->CombinedMatrix = frame->FileMatrix = kIdentity;
    return frame;
}

void freeFrame(ActorFrame* frame) {
    frame->Children.Clear();
    frame->MeshContainers.Clear();
    std::free(frame->Name);
    delete frame;
}

// A frame's record beside its name and list entries: the record, its slots in the index of
// names (kept at most half full, so up to four as it doubles), and the bone matrix and override
// an entity made on the model holds for it.
constexpr uint64_t kFrameBytes = sizeof(ActorFrame) + kAllocation + 4 * sizeof(int32_t) +
                                 sizeof(D3DXMATRIX) + sizeof(EntityBoneOverride);

void loadFrame(const xfile::DataObject& object, LoadContext& c, ActorFrame* parent) {
    ActorModelX& model = modelOf(c);
    std::string name = object.GetName();
    if (name.empty()) {
        char generated[32];
        std::snprintf(generated, sizeof generated, "Frame%d", model.Frames.Size());
        name = generated;
    }
    if (!charge(object,
                kFrameBytes + nameBytes(name) + entryBytes(model.Frames) +
                    entryBytes(parent->Children),
                c))
        return;
    ActorFrame* frame = newFrame();
    if (!frame || !model.Frames.Push(frame)) {
        if (frame)
            freeFrame(frame);
        refuse(c, kOutOfMemory);
        return;
    }
    frame->BoneNumber = model.Frames.Size();
    frame->Name = copyString(name.substr(0, kPathSize - 1));
    frame->Parent = parent;
    if (!frame->Name || !parent->Children.Push(frame) || !IndexXFrames(model)) {
        refuse(c, kOutOfMemory);
        return;
    }
    for (const xfile::Child& child : object.Children())
        if (child.Object)
            loadDataObject(*child.Object, c, frame);
}

void bindBones(ActorModelX& model) {
    ProblemTally unbound;
    for (XMeshContainer* mc : model.MeshContainers) {
        if (!mc->SkinMesh || !mc->BoneNames)
            continue;
        auto* names = static_cast<const char**>(mc->BoneNames->GetBufferPointer());
        for (int32_t b = 0; b < mc->BoneCount; ++b) {
            int32_t frame = FindXFrameByName(model, names[b]);
            if (frame >= 0) {
                mc->BoneMatrixRefs[b] = &model.Frames[frame]->CombinedMatrix;
            } else {
                mc->BoneMatrixRefs[b] = &UnboundBone;
                unbound.Note(names[b]);
            }
        }
    }
    if (unbound.Count() > 0)
        AddLog("X FILE MANAGER : %d bone(s) have no frame in %s; they stay as modelled: %s",
               unbound.Count(), model.FilePath, unbound.Names());
}

} // namespace xload

int32_t FindXFrameByName(const ActorModelX& model, const char* name) {
    auto value = reinterpret_cast<uintptr_t>(name);
    if (!name || value == 0xBAADF00Du || value == 0xFEEDFACEu)
        return -1;
    const int32_t indexed = indexedFrame(model, name);
    if (indexed >= 0)
        return indexed;
    for (int32_t i = model.FrameNames.Indexed; i < model.Frames.Size(); ++i)
        if (model.Frames[i]->Name && std::strcmp(model.Frames[i]->Name, name) == 0)
            return i;
    return -1;
}

bool IndexXFrames(ActorModelX& model) {
    XFrameNames& index = model.FrameNames;
    for (; index.Indexed < model.Frames.Size(); ++index.Indexed) {
        const char* name = model.Frames[index.Indexed]->Name;
        if (!name || indexedFrame(model, name) >= 0)
            continue; // the first frame of a name keeps it
        if (2 * (index.Named + 1) > index.Capacity && !growFrameNames(model))
            return false;
        index.Slots[freeSlot(index, name)] = index.Indexed + 1;
        ++index.Named;
    }
    return true;
}

} // namespace qx
