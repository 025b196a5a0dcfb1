#pragma once

// What the files of the X loader share while a file is read into a model (XModels.h lists
// them): the load's context and refusal, and the steps one file hands another.
#include "XModels.h"

#include "device/Log.h"

#include "XFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx::xload {

constexpr size_t kPathSize = 256;

inline const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// The matrix an unbound bone follows: it never changes, so the bone stays as modelled.
extern D3DXMATRIX UnboundBone;

constexpr const char* kOutOfMemory = "out of memory";

char* copyString(const std::string& text);

// What one load needs besides the model: the reason a file is refused, when it is, the
// textures its materials named, and the problems it met, each told once at its end.
struct LoadContext {
    explicit LoadContext(int32_t model) : Model(model) {}
    int32_t Model;
    std::string Refusal;
    std::unordered_map<std::string, int32_t> Textures; // by the name the file gives
    ProblemTally TexturesNotFound, TexturePathsTooLong, MeshesNotCloned, NormalsNotComputed,
        MeshesInSoftware, MeshesLeftOut;
};

inline ActorModelX& modelOf(const LoadContext& c) {
    return TheXModels.Records[c.Model];
}

// Refuses the file for the first reason found; false, for the caller to stop.
inline bool refuse(LoadContext& c, const char* why) {
    if (c.Refusal.empty())
        c.Refusal = why;
    return false;
}

// Draws what the loader is about to build of an object on what the object's file may build
// (xfile::MaxBuiltBytes), before building it; false refuses the file as the reader would.
inline bool charge(const xfile::DataObject& object, uint64_t bytes, LoadContext& c) {
    return object.ChargeBuilt(bytes) || refuse(c, xfile::kBuildsBeyondItsSize);
}

// What the loader's records cost as drawn: the allocator's own bytes beside each block, a
// copied name, and one more entry in a pointer list (a block of eight for its first, else the
// three slots a doubling list holds for each while it moves into twice the room).
constexpr uint64_t kAllocation = 16;
inline uint64_t nameBytes(const std::string& name) {
    return std::min(name.size(), kPathSize - 1) + 1 + kAllocation;
}
template <class Item> uint64_t entryBytes(const PointerArray<Item>& list) {
    return list.Size() == 0 ? 8 * sizeof(Item*) + kAllocation : 3 * sizeof(Item*);
}

// XModelLoader.cpp: one data object and what it contains, by its template.
void loadDataObject(const xfile::DataObject& object, LoadContext& c, ActorFrame* parent);

// XModelMeshes.cpp
void loadMesh(const xfile::DataObject& object, LoadContext& c, ActorFrame* frame);
void freeContainer(XMeshContainer* mc);

// XModelMaterials.cpp
// A group per counted material (one empty group when there is none), each appended to the
// model's MeshGroups. False when memory runs out; what was made belongs to the container.
bool makeGroups(XMeshContainer& mc, ID3DXBuffer* materials, DWORD count, LoadContext& c);
// What new entities take for the mesh groups that have no default yet: the group's material
// and, when the model loads textures, its texture. False when memory runs out.
bool addGroupDefaults(ActorModelX& model);

// XModelAnimationSets.cpp
void loadAnimationSet(const xfile::DataObject& object, LoadContext& c);
void computeAnimationLength(XAnimationSet& set);

// XModelFrames.cpp
ActorFrame* newFrame();
void freeFrame(ActorFrame* frame);
void loadFrame(const xfile::DataObject& object, LoadContext& c, ActorFrame* parent);
void bindBones(ActorModelX& model);

// XModelProblems.cpp
void logUnreadable(const char* path, const char* why);
void logRefusal(const char* path, const char* why);
void logSkippedObjects(const char* path, const std::vector<xfile::File::Skipped>& skipped);
void logProblems(const char* path, const LoadContext& c);

} // namespace qx::xload
