#include "XModels.h"

#include "ModelMemory.h"

#include "device/DeviceState.h"
#include "device/Log.h"
#include "device/NameIndex.h"
#include "device/Paths.h"
#include "device/QxDevice.h"
#include "resources/Materials.h"
#include "resources/Textures.h"

#include "ByteReader.h"
#include "XFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qx {

Table<ActorModelX> TheXModels;

namespace {

// The models in use by FilePath.
NameIndex modelsByPath{NameIndex::Case::Exact, [](int32_t index) -> const char* {
                           const ActorModelX* m = TheXModels.InUse(index);
                           return m ? m->FilePath : nullptr;
                       }};

constexpr size_t kPathSize = 256;

const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// The matrix an unbound bone follows: it never changes, so the bone stays as modelled.
D3DXMATRIX UnboundBone = kIdentity;

constexpr const char* kOutOfMemory = "out of memory";

char* copyString(const std::string& text) {
    char* copy = allocate<char>(text.size() + 1);
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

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

template <class T> void release(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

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

ActorModelX& modelOf(const LoadContext& c) {
    return TheXModels.Records[c.Model];
}

// Refuses the file for the first reason found; false, for the caller to stop.
bool refuse(LoadContext& c, const char* why) {
    if (c.Refusal.empty())
        c.Refusal = why;
    return false;
}

void logRefusal(const char* path, const char* why) {
    AddLog("X FILE MANAGER : %s refused: %s", path, why);
}

void loadDataObject(const xfile::DataObject& object, LoadContext& c, ActorFrame* parent);

int32_t loadTexture(const char* file) {
    return TextureFactory_LoadTextureFromFile(file, file, -1, -1, TheTextures.ColorKey[0], 0, 0);
}

// The texture of a material: the name as given, else its file name beside the model (names
// from modelling tools are often absolute paths of the artist's machine).
int32_t findTexture(const char* name, const char* modelPath, LoadContext& c) {
    int32_t texture = FileExists(name) ? loadTexture(name) : 0;
    if (texture > 0)
        return texture;
    std::string path = GetDirectoryPart(modelPath) + GetFileNamePart(name);
    if (path.size() >= 512) {
        c.TexturePathsTooLong.Note(name);
        return 0;
    }
    texture = FileExists(path.c_str()) ? loadTexture(path.c_str()) : 0;
    if (texture > 0)
        AddLog("X FILE MANAGER : Texture found in %s", path.c_str());
    else
        c.TexturesNotFound.Note(path.c_str());
    return std::max(texture, 0);
}

// Each name once a load: thousands of materials may name one texture, and looking for it
// again would find what the first look found.
int32_t textureNamed(const char* name, LoadContext& c) {
    auto [known, added] = c.Textures.emplace(name, 0);
    if (added)
        known->second = findTexture(name, modelOf(c).FilePath, c);
    return known->second;
}

// A group per counted material (one empty group when there is none), each appended to the
// model's MeshGroups. False when memory runs out; what was made belongs to the container.
bool makeGroups(XMeshContainer& mc, ID3DXBuffer* materials, DWORD count, LoadContext& c) {
    const int32_t groups = int32_t(std::max<DWORD>(count, 1));
    mc.Groups = allocate<XMeshGroup>(size_t(groups));
    if (!mc.Groups)
        return refuse(c, kOutOfMemory);
    mc.GroupCount = groups;
    auto* list = materials ? static_cast<D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;
    for (DWORD i = 0; i < count && list; ++i) {
        XMeshGroup& g = mc.Groups[i];
        g.Material = MaterialFactory_CreateMaterial(nullptr);
        if (g.Material < 0) {
            g.Material = 0;
            return refuse(c, kOutOfMemory);
        }
        MaterialFactory_SetMaterialInfo(g.Material, &list[i].MatD3D);
        if (list[i].pTextureFilename && modelOf(c).LoadTextures)
            g.Texture = textureNamed(list[i].pTextureFilename, c);
    }
    for (int32_t i = 0; i < mc.GroupCount; ++i) {
        mc.Groups[i].GroupIndex = modelOf(c).MeshGroups.Size();
        if (!modelOf(c).MeshGroups.Push(&mc.Groups[i]))
            return refuse(c, kOutOfMemory);
    }
    return true;
}

// How a tally names a mesh; files leave many unnamed.
const char* meshName(const char* name) {
    return name && *name ? name : "(unnamed)";
}

// A mesh that failed, by its name, with the result its line gives.
void noteMesh(ProblemTally& tally, const XMeshContainer& mc, HRESULT hr) {
    tally.Note(meshName(mc.Name), int32_t(hr));
}

bool makeRigidMesh(XMeshContainer& mc, LoadContext& c) {
    ID3DXMesh* source = nullptr;
    mc.SkinMesh->GetOriginalMesh(&source);
    release(mc.SkinMesh);
    ID3DXMesh* work = nullptr;
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    HRESULT hr = source->CloneMeshFVF(D3DXMESH_SYSTEMMEM, fvf, CurrentDevice(), &work);
    if (hr == E_OUTOFMEMORY) {
        source->Release();
        return refuse(c, kOutOfMemory);
    }
    if (FAILED(hr)) {
        noteMesh(c.MeshesNotCloned, mc, hr);
        source->Release();
        return false;
    }
    hr = D3DXComputeNormals(work, mc.Adjacency);
    if (FAILED(hr) && hr != E_OUTOFMEMORY)
        hr = D3DXComputeNormals(work, nullptr);
    if (FAILED(hr) && hr != E_OUTOFMEMORY)
        noteMesh(c.NormalsNotComputed, mc, hr);
    uint32_t* adjacency =
        hr == E_OUTOFMEMORY ? nullptr : allocate<uint32_t>(size_t(work->GetNumFaces()) * 3);
    if (adjacency && FAILED(work->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT |
                                                      D3DXMESHOPT_VERTEXCACHE,
                                                  mc.Adjacency, adjacency, nullptr, nullptr))) {
        std::free(adjacency); // it fails only for want of memory
        adjacency = nullptr;
    }
    if (!adjacency) {
        work->Release();
        source->Release();
        return refuse(c, kOutOfMemory);
    }
    std::free(mc.Adjacency);
    mc.Adjacency = adjacency;
    source->Release();
    hr = work->CloneMeshFVF(D3DXMESH_MANAGED | D3DXMESH_WRITEONLY, fvf, CurrentDevice(), &mc.Mesh);
    work->Release();
    if (hr == E_OUTOFMEMORY)
        return refuse(c, kOutOfMemory);
    if (FAILED(hr)) {
        noteMesh(c.MeshesNotCloned, mc, hr);
        return false;
    }
    mc.BoneCount = 0;
    mc.Method = 0;
    return true;
}

// The leading bone combinations whose bones a device with this many blend matrices takes.
int32_t hardwareSubsets(const XMeshContainer& mc, DWORD deviceMatrices) {
    if (deviceMatrices > 2)
        return mc.SubsetCount;
    const auto* combinations =
        static_cast<const D3DXBONECOMBINATION*>(mc.BoneCombinations->GetBufferPointer());
    int32_t count = 0;
    for (; count < mc.SubsetCount; ++count) {
        DWORD bones = 0;
        for (int32_t j = 0; j < mc.Influences; ++j)
            bones += combinations[count].BoneId[j] != UINT32_MAX;
        if (bones > deviceMatrices)
            break;
    }
    return count;
}

bool makeBlendedMesh(XMeshContainer& mc, LoadContext& c) {
    // Without a device (a model read for its data alone) nothing limits the blending.
    D3DCAPS8 caps{};
    caps.MaxVertexBlendMatrices = 4;
    if (IDirect3DDevice8* device = CurrentDevice())
        device->GetDeviceCaps(&caps);
    mc.Method = 0;
    DWORD combinations = 0;
    HRESULT hr = mc.SkinMesh->ConvertToBlendedMesh(
        D3DXMESH_MANAGED | D3DXMESH_WRITEONLY | D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT |
            D3DXMESHOPT_VERTEXCACHE,
        mc.Adjacency, nullptr, &combinations, &mc.BoneCombinations, nullptr, nullptr, &mc.Mesh);
    if (hr == E_OUTOFMEMORY)
        return refuse(c, kOutOfMemory);
    if (FAILED(hr)) {
        if (hr == D3DXERR_TOOMANYINFLUENCES)
            c.MeshesInSoftware.Note(meshName(mc.Name));
        // Any failure of the blended conversion falls back to software skinning.
        release(mc.BoneCombinations);
        release(mc.Mesh);
        hr = GenerateSoftwareMesh(mc);
        return hr == E_OUTOFMEMORY ? refuse(c, kOutOfMemory) : SUCCEEDED(hr);
    }
    mc.SubsetCount = int32_t(combinations);
    DWORD p = mc.Mesh->GetFVF() & 0x0E;
    mc.Influences = p == D3DFVF_XYZ ? 1 : int32_t((p - 3) / 2 + 1);
    mc.HardwareSubsets = hardwareSubsets(mc, caps.MaxVertexBlendMatrices);
    ID3DXMesh* software = nullptr;
    if (mc.HardwareSubsets < mc.SubsetCount) {
        hr = mc.Mesh->CloneMeshFVF(mc.Mesh->GetOptions() | D3DXMESH_SOFTWAREPROCESSING,
                                   mc.Mesh->GetFVF(), CurrentDevice(), &software);
        if (hr == E_OUTOFMEMORY)
            return refuse(c, kOutOfMemory);
        if (SUCCEEDED(hr)) {
            mc.Mesh->Release();
            mc.Mesh = software;
        }
    }
    return true;
}

void freeContainer(XMeshContainer* mc) {
    if (!mc)
        return;
    release(mc->BoneCombinations);
    release(mc->BoneOffsetBuffer);
    release(mc->BoneNames);
    release(mc->SkinMesh);
    release(mc->Mesh);
    std::free(mc->Adjacency);
    std::free(mc->Groups);
    std::free(mc->Name);
    std::free(mc->BoneMatrixRefs);
    std::free(mc->BoneScratch);
    std::free(mc->AttributeTable);
    delete mc;
}

// The drawn mesh of a container the skin-mesh loader filled: blended (or skinned in software)
// for a mesh with bones, else rigid. False when it is left out or memory runs out.
bool makeDrawnMesh(XMeshContainer& mc, ID3DXBuffer* adjacency, LoadContext& c) {
    mc.Adjacency = allocate<uint32_t>(adjacency->GetBufferSize() / 4);
    if (!mc.Adjacency)
        return refuse(c, kOutOfMemory);
    std::memcpy(mc.Adjacency, adjacency->GetBufferPointer(), adjacency->GetBufferSize());
    if (mc.SkinMesh->GetNumBones() == 0)
        return makeRigidMesh(mc, c);
    mc.BoneCount = int32_t(mc.SkinMesh->GetNumBones());
    mc.BoneMatrixRefs = allocate<D3DXMATRIX*>(size_t(mc.BoneCount));
    mc.BoneScratch = allocate<D3DXMATRIX>(size_t(mc.BoneCount));
    if (!mc.BoneMatrixRefs || !mc.BoneScratch)
        return refuse(c, kOutOfMemory);
    mc.BoneOffsets = static_cast<D3DXMATRIX*>(mc.BoneOffsetBuffer->GetBufferPointer());
    for (int32_t b = 0; b < mc.BoneCount; ++b)
        mc.BoneMatrixRefs[b] = &UnboundBone;
    return makeBlendedMesh(mc, c);
}

void loadMesh(const xfile::DataObject& object, LoadContext& c, ActorFrame* frame) {
    XMeshContainer* mc = create<XMeshContainer>();
    if (!mc || (!object.GetName().empty() && !(mc->Name = copyString(object.GetName())))) {
        freeContainer(mc);
        refuse(c, kOutOfMemory);
        return;
    }
    ID3DXBuffer *adjacency = nullptr, *materials = nullptr;
    DWORD materialCount = 0;
    HRESULT hr = D3DXLoadSkinMeshFromXof(&object, D3DXMESH_SYSTEMMEM, CurrentDevice(), &adjacency,
                                         &materials, &materialCount, &mc->BoneNames,
                                         &mc->BoneOffsetBuffer, &mc->SkinMesh);
    if (FAILED(hr)) {
        // Data that points outside itself, skins that would grow past what the file holds and
        // memory running out refuse the file; an empty mesh is only left out.
        if (hr == D3DXERR_INVALIDDATA)
            refuse(c, "mesh data out of range");
        else if (hr == D3DXERR_TOOMANYINFLUENCES)
            refuse(c, "a skin's bones name its vertices too often");
        else if (hr == E_OUTOFMEMORY)
            refuse(c, kOutOfMemory);
        freeContainer(mc);
        return;
    }
    const bool built = makeDrawnMesh(*mc, adjacency, c);
    adjacency->Release();
    if (!built) {
        if (c.Refusal.empty())
            c.MeshesLeftOut.Note(meshName(object.GetName().c_str()));
        materials->Release();
        freeContainer(mc);
        return;
    }
    // From here the model owns the container: a refusal frees it with the model.
    if (!modelOf(c).MeshContainers.Push(mc)) {
        freeContainer(mc);
        refuse(c, kOutOfMemory);
    } else if (!frame->MeshContainers.Push(mc)) {
        refuse(c, kOutOfMemory);
    } else if (makeGroups(*mc, materials, materialCount, c) && !mc->SkinMesh) {
        mc->SubsetCount = mc->GroupCount; // a rigid mesh draws one subset per material
    }
    materials->Release();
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
        auto* keys = allocate<XRotationKey>(count);
        if (!keys)
            return refuse(c, kOutOfMemory);
        for (uint32_t k = 0; k < count; ++k) {
            if (!next(time, v))
                return std::free(keys), false;
            keys[k] = {time, v[1], v[2], v[3], v[0]}; // the file writes w first
        }
        replaceKeys(animation.RotationKeys, keys, int32_t(count));
    } else if (type == 1 || type == 2) {
        auto* keys = allocate<XVectorKey>(count);
        if (!keys)
            return refuse(c, kOutOfMemory);
        for (uint32_t k = 0; k < count; ++k) {
            if (!next(time, v))
                return std::free(keys), false;
            keys[k] = {time, v[0], v[1], v[2]};
        }
        replaceKeys(type == 1 ? animation.ScaleKeys : animation.PositionKeys, keys, int32_t(count));
    } else {
        auto* keys = allocate<XMatrixKey>(count);
        if (!keys)
            return refuse(c, kOutOfMemory);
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

void loadAnimationSet(const xfile::DataObject& object, LoadContext& c) {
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

void loadFrame(const xfile::DataObject& object, LoadContext& c, ActorFrame* parent) {
    ActorModelX& model = modelOf(c);
    ActorFrame* frame = newFrame();
    if (!frame || !model.Frames.Push(frame)) {
        if (frame)
            freeFrame(frame);
        refuse(c, kOutOfMemory);
        return;
    }
    frame->BoneNumber = model.Frames.Size();
    std::string name = object.GetName();
    if (name.empty()) {
        char generated[32];
        std::snprintf(generated, sizeof generated, "Frame%d", frame->BoneNumber - 1);
        name = generated;
    }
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

template <class Key> void widenLength(const XKeyList<Key>& list, int32_t& length) {
    if (list.Count > 0)
        length = std::max(length, int32_t(list.Keys[list.Count - 1].Time));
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

// What new entities take for the mesh groups that have no default yet: the group's material
// and, when the model loads textures, its texture. False when memory runs out.
bool addGroupDefaults(ActorModelX& model) {
    const int32_t count = model.MeshGroups.Size();
    if (count <= model.GroupDefaultCount)
        return true;
    auto* grown = allocate<EntityGroup>(size_t(count));
    if (!grown)
        return false;
    if (model.GroupDefaultCount > 0)
        std::memcpy(grown, model.GroupDefaults,
                    size_t(model.GroupDefaultCount) * sizeof(EntityGroup));
    std::free(model.GroupDefaults);
    model.GroupDefaults = grown;
    for (int32_t i = model.GroupDefaultCount; i < count; ++i) {
        grown[i] = EntityGroup{};
        grown[i].Material = model.MeshGroups[i]->Material;
        grown[i].Texture = model.LoadTextures ? model.MeshGroups[i]->Texture : 0;
    }
    model.GroupDefaultCount = count;
    return true;
}

void logSkippedObjects(const char* path, const std::vector<xfile::File::Skipped>& skipped) {
    ProblemTally templates;
    int64_t objects = 0;
    for (const xfile::File::Skipped& s : skipped) {
        objects += s.Count;
        templates.Note(s.TemplateName.c_str());
    }
    if (templates.Count() > 0)
        AddLog("X FILE MANAGER : %s : %lld object(s) of %d unknown template(s) left out: %s", path,
               static_cast<long long>(objects), templates.Count(), templates.Names());
}

void logProblems(const char* path, const LoadContext& c) {
    if (int32_t n = c.TexturePathsTooLong.Count())
        AddLog("X FILE MANAGER : %s : %d texture path(s) too long, skipping: %s", path, n,
               c.TexturePathsTooLong.Names());
    c.TexturesNotFound.Tell("X FILE MANAGER : Texture not found %s at all. Skipping texture "
                            "loading",
                            c.TexturesNotFound.First());
    c.MeshesNotCloned.Tell("SKINNED X FILE MANAGER : Couldn't clone the mesh ! hr : %d",
                           c.MeshesNotCloned.FirstCode());
    c.NormalsNotComputed.Tell("SKINNED X FILE MANAGER : Couldn't compute normals of the mesh ! "
                              "hr : %d",
                              c.NormalsNotComputed.FirstCode());
    c.MeshesInSoftware.Tell("X FILE MANAGER : Can't use this skinned mesh in hardware mode. The "
                            "hardware doesn't support more than 2 bones/vertex. Switching to "
                            "software.");
    if (int32_t n = c.MeshesLeftOut.Count())
        AddLog("X FILE MANAGER : %s : %d mesh(es) left out: no drawable mesh could be made: %s",
               path, n, c.MeshesLeftOut.Names());
}

// Reads a file's objects into a model; false (with the reason logged) refuses the file.
bool readObjects(int32_t index, const char* path) {
    xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
    std::string error;
    auto file = xfile::File::ReadFile(ResolvePath(path), templates, &error);
    if (!file) {
        AddLog("X FILE MANAGER : %s cannot be read: %s", path, error.c_str());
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

ActorModelX* UsedXModel(int32_t index) {
    return TheXModels.InUse(index);
}

int32_t AllocXModel() {
    int32_t index = TheXModels.Take();
    if (index >= 0)
        TheXModels.Records[index].Index = index;
    return index;
}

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

int32_t GenerateSoftwareMesh(XMeshContainer& mc) {
    mc.Method = 2;
    HRESULT hr = mc.SkinMesh->GenerateSkinnedMesh(D3DXMESH_WRITEONLY, 0.0f, mc.Adjacency, nullptr, &mc.Mesh);
    if (FAILED(hr))
        return hr;
    DWORD ranges = 0;
    mc.Mesh->GetAttributeTable(nullptr, &ranges);
    mc.SubsetCount = int32_t(ranges);
    std::free(mc.AttributeTable);
    mc.AttributeTable = allocate<D3DXATTRIBUTERANGE>(ranges);
    if (!mc.AttributeTable)
        return E_OUTOFMEMORY;
    mc.Mesh->GetAttributeTable(mc.AttributeTable, &ranges);
    DWORD influences = 0;
    if (FAILED(hr = mc.SkinMesh->GetMaxFaceInfluences(&influences)))
        return hr;
    mc.Influences = int32_t(influences);
    return S_OK;
}

int32_t XModels_OnLost() {
    for (int32_t i = 0; i < TheXModels.Count; ++i)
        if (TheXModels.Records[i].Used)
            for (XMeshContainer* mc : TheXModels.Records[i].MeshContainers)
                if (mc->Method == 2) {
                    release(mc->Mesh);
                    std::free(mc->AttributeTable);
                    mc->AttributeTable = nullptr;
                    mc->SubsetCount = 0;
                }
    return 1;
}

int32_t XModels_OnReset() {
    for (int32_t i = 0; i < TheXModels.Count; ++i)
        if (TheXModels.Records[i].Used)
            for (XMeshContainer* mc : TheXModels.Records[i].MeshContainers)
                if (mc->Method == 2 && mc->SkinMesh && !mc->Mesh)
                    GenerateSoftwareMesh(*mc);
    return 1;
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
