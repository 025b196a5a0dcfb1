// Reading a file into a model: the course of a load, the model finished or given back, models
// shared by path and deleted, and X entities made on them.
#include "XModelLoading.h"

#include "ModelMemory.h"

#include "device/NameIndex.h"
#include "device/Paths.h"
#include "device/QxDevice.h"
#include "resources/Materials.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace qx {

Table<ActorModelX> TheXModels;

namespace xload {

char* copyString(const std::string& text) {
    char* copy = allocate<char>(text.size() + 1);
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void loadDataObject(const xfile::DataObject& object, LoadContext& c, ActorFrame* parent) {
    if (!c.Refusal.empty())
        return;
    const std::string& type = object.GetTypeName();
    if (type == "Mesh") {
        loadMesh(object, c, parent);
    } else if (type == "FrameTransformMatrix") {
        if (object.GetData().size() >= 64) {
            std::memcpy(&parent->LocalMatrix, object.GetData().data(), 64);
            parent->FileMatrix = parent->CombinedMatrix = parent->LocalMatrix;
        }
    } else if (type == "AnimationSet") {
        loadAnimationSet(object, c);
    } else if (type == "Frame") {
        loadFrame(object, c, parent);
    }
}

} // namespace xload

using namespace xload;

namespace {

// The models in use by FilePath.
NameIndex modelsByPath{NameIndex::Case::Exact, [](int32_t index) -> const char* {
                           const ActorModelX* m = TheXModels.InUse(index);
                           return m ? m->FilePath : nullptr;
                       }};

// Adds every counted vertex (not exactly at the origin) in model space to points; false when a
// vertex buffer cannot be read.
bool collectVertices(ActorFrame* frame, const D3DXMATRIX& parent, std::vector<D3DXVECTOR3>& points) {
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &frame->LocalMatrix, &parent);
    for (XMeshContainer* mc : frame->MeshContainers) {
        if (!mc->Mesh)
            continue;
        BYTE* data = nullptr;
        if (FAILED(mc->Mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)))
            return false;
        UINT stride = D3DXGetFVFVertexSize(mc->Mesh->GetFVF());
        for (DWORD v = 0; v < mc->Mesh->GetNumVertices(); ++v) {
            D3DXVECTOR3 p, q;
            std::memcpy(&p, data + size_t(v) * stride, 12);
            if (p.x == 0 && p.y == 0 && p.z == 0)
                continue;
            D3DXVec3TransformCoord(&q, &p, &m);
            points.push_back(q);
        }
        mc->Mesh->UnlockVertexBuffer();
    }
    for (ActorFrame* child : frame->Children)
        if (!collectVertices(child, m, points))
            return false;
    return true;
}

// The box, and a sphere round the vertices' mean, of every counted vertex; each is brought
// into model space once for both.
void computeBounds(ActorModelX& model) {
    std::vector<D3DXVECTOR3> points;
    if (!collectVertices(model.Root, kIdentity, points))
        return;
    D3DXVECTOR3 lo{1e9f, 1e8f, 1e9f}, hi{-1e8f, -1e9f, -1e8f}, sum{0, 0, 0};
    for (const D3DXVECTOR3& p : points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    }
    model.BoxMin = lo;
    model.BoxMax = hi;
    model.Centre = {0, 0, 0};
    model.Radius = 0;
    if (points.empty())
        return;
    const int64_t count = int64_t(points.size());
    D3DXVECTOR3 centre{sum.x / count, sum.y / count, sum.z / count};
    float farthest = 0;
    for (const D3DXVECTOR3& p : points) {
        D3DXVECTOR3 d{p.x - centre.x, p.y - centre.y, p.z - centre.z};
        farthest = std::max(farthest, D3DXVec3LengthSq(&d));
    }
    model.Centre = centre;
    model.Radius = float(std::sqrt(double(farthest)));
}

// Reads a file's objects into a model; false (with the reason logged) refuses the file.
bool readObjects(int32_t index, const char* path) {
    xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
    std::string error;
    auto file = xfile::File::ReadFile(ResolvePath(path), templates, &error);
    if (!file) {
        logUnreadable(path, error.c_str());
        return false;
    }
    logSkippedObjects(path, file->SkippedObjects());
    LoadContext context(index);
    for (const auto& object : file->Objects())
        loadDataObject(*object, context, TheXModels.Records[index].Root);
    logProblems(path, context);
    if (!context.Refusal.empty()) {
        logRefusal(path, context.Refusal.c_str());
        return false;
    }
    return true;
}

// The reader and the mesh layer hold what they read in containers, which throw when memory
// runs out (a large inflated image, say): that refuses the file like any failed allocation.
bool readInto(int32_t index, const char* path) {
    try {
        return readObjects(index, path);
    } catch (const std::bad_alloc&) {
        logRefusal(path, kOutOfMemory);
        return false;
    }
}

// Finishes a model read whole: group defaults, bones bound, bounds and animation lengths.
bool finishModel(ActorModelX& model, const char* path) {
    if (!addGroupDefaults(model)) {
        logRefusal(path, kOutOfMemory);
        return false;
    }
    bindBones(model);
    model.Root->LocalMatrix = model.Root->CombinedMatrix = model.Root->FileMatrix = kIdentity;
    computeBounds(model);
    for (XAnimationSet* set : model.AnimationSets)
        computeAnimationLength(*set);
    return true;
}

// Reads the file into the model record taken for it, and finishes the model. The reader's, the
// mesh layer's and the loader's own containers (the bounds gather the vertices in one) throw when
// memory runs out: that refuses the file like any failed allocation.
bool loadModel(int32_t index, const char* path, int32_t loadTextures) {
    try {
        ActorModelX& model = TheXModels.Records[index];
        model.LoadTextures = loadTextures;
        model.Used = 1;
        model.Root = newFrame();
        model.FilePath = copyString(std::string(path).substr(0, kPathSize - 1));
        if (!model.Root || !model.FilePath || !modelsByPath.Touch(index)) {
            logRefusal(path, kOutOfMemory);
            return false;
        }
        model.Root->BoneNumber = 1;
        return readObjects(index, path) && finishModel(TheXModels.Records[index], path);
    } catch (const std::bad_alloc&) {
        logRefusal(path, kOutOfMemory);
        return false;
    }
}

// A refused load gives back what it took: the materials it made (nobody has their ids yet),
// the material table's records beyond the `materials` it had before, and the model record.
void discardModel(int32_t index, int32_t materials) {
    for (XMeshContainer* mc : TheXModels.Records[index].MeshContainers)
        for (int32_t g = 0; g < mc->GroupCount; ++g)
            if (mc->Groups[g].Material > 0)
                MaterialFactory_DeleteMaterial(mc->Groups[g].Material);
    DeleteXModel(index);
    TrimMaterials(materials);
}

// The entity's own groups and bones from its model; false when memory runs out (the entity's
// record frees what was made).
bool fillEntity(EntitySlot& e, const ActorModelX& m, int32_t useModelTextures) {
    e.GroupCount = std::max(m.MeshGroups.Size(), 1);
    e.Groups = allocate<EntityGroup>(size_t(e.GroupCount));
    e.BoneCount = std::max(m.Frames.Size(), 1);
    e.BoneMatrices = allocate<D3DXMATRIX>(size_t(e.BoneCount));
    e.BoneOverrides = allocate<EntityBoneOverride>(size_t(e.BoneCount));
    if (!e.Groups || !e.BoneMatrices || !e.BoneOverrides)
        return false;
    for (int32_t g = 0; g < std::min(m.MeshGroups.Size(), m.GroupDefaultCount); ++g) {
        e.Groups[g].Material = m.GroupDefaults[g].Material;
        e.Groups[g].Texture = useModelTextures ? m.GroupDefaults[g].Texture : 0;
    }
    for (int32_t b = 0; b < e.BoneCount; ++b) {
        e.BoneMatrices[b] = kIdentity;
        e.BoneOverrides[b].Matrix = kIdentity;
        e.BoneOverrides[b].Combine = 1;
        e.BoneOverrides[b].Reserved = 1;
    }
    return true;
}

} // namespace

ActorModelX* UsedXModel(int32_t index) {
    return TheXModels.InUse(index);
}

int32_t AllocXModel() {
    int32_t index = TheXModels.Take();
    if (index >= 0)
        TheXModels.Records[index].Index = index;
    return index;
}

int32_t LoadXFile(const char* path, int32_t loadTextures) {
    const int32_t materials = MaterialFactory_GetCount();
    int32_t index = AllocXModel();
    if (index < 0) {
        logRefusal(path, kOutOfMemory);
        return -1;
    }
    if (!loadModel(index, path, loadTextures)) {
        discardModel(index, materials);
        return -1;
    }
    return index;
}

int32_t LoadXAnimations(int32_t index, const char* path) {
    if (!UsedXModel(index) || !path)
        return 0;
    // A refused file still keeps what was read before the refusal; entities read their
    // own counts, so frames and meshes added here never reach past their arrays.
    readInto(index, path);
    ActorModelX& model = TheXModels.Records[index];
    for (XAnimationSet* set : model.AnimationSets)
        computeAnimationLength(*set);
    // Mesh groups the file added get defaults too; the existing ones stay as they are. Without
    // memory for them, entities made later give those groups no material.
    if (!addGroupDefaults(model))
        logRefusal(path, kOutOfMemory);
    return 1;
}

int32_t DeleteXModel(int32_t index) {
    if (!TheXModels.InRange(index))
        return 1;
    ActorModelX& model = TheXModels.Records[index];
    std::free(model.FilePath);
    std::free(model.GroupDefaults);
    for (XAnimationSet* set : model.AnimationSets) {
        for (XAnimation* a : set->Animations) {
            std::free(a->PositionKeys.Keys);
            std::free(a->ScaleKeys.Keys);
            std::free(a->RotationKeys.Keys);
            std::free(a->MatrixKeys.Keys);
            delete a;
        }
        set->Animations.Clear();
        std::free(set->Name);
        delete set;
    }
    for (XMeshContainer* mc : model.MeshContainers)
        freeContainer(mc);
    for (ActorFrame* frame : model.Frames)
        freeFrame(frame);
    std::free(model.FrameNames.Slots);
    if (model.Root)
        freeFrame(model.Root);
    model.Frames.Clear();
    model.MeshContainers.Clear();
    model.AnimationSets.Clear();
    model.MeshGroups.Clear();
    model = ActorModelX{};
    TheXModels.Freed(index);
    modelsByPath.Drop(index);
    return 1;
}

void UnloadAllXModels() {
    for (int32_t i = 0; i < TheXModels.Count; ++i)
        if (TheXModels.Records[i].Used)
            DeleteXModel(i);
    TheXModels.Free();
    modelsByPath.Clear();
}

int32_t CreateXEntity(const char* path, const char* name, int32_t* idOut, int32_t useModelTextures) {
    AddLog("X FILE MANAGER : Create Entity skinned X file   %s %s", path, name ? name : "");
    if (idOut)
        *idOut = 0;
    int32_t model = modelsByPath.Lowest(path);
    int32_t id = AllocEntitySlot();
    if (id < 0) {
        logRefusal(path, kOutOfMemory);
        return 0;
    }
    const int32_t materials = MaterialFactory_GetCount();
    if (model < 0)
        model = LoadXFile(path, useModelTextures);
    if (model < 0) {
        FreeEntityRecord(id);
        return 0;
    }
    ActorModelX& m = TheXModels.Records[model];
    EntitySlot& e = TheEntities.Records[id];
    if (!InitialiseEntity(id, kKindX, path, name) || !fillEntity(e, m, useModelTextures)) {
        logRefusal(path, kOutOfMemory);
        FreeEntityRecord(id);
        if (m.UseCount == 0)
            discardModel(model, materials);
        return 0;
    }
    ++m.UseCount;
    e.XModel = model;
    e.Speed = 1;
    e.RotationAxis = 1;
    if (idOut)
        *idOut = id;
    return 1;
}

} // namespace qx
