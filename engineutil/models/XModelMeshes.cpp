// A mesh of the file made drawable: rigid, blended by the device or skinned in software, and
// the software-skinned meshes taken through a device reset.
#include "XModelLoading.h"

#include "ModelMemory.h"

#include "device/DeviceState.h"

#include "D3DXTexture.h"

#include <cstdlib>
#include <cstring>

namespace qx {
namespace {

template <class T> void release(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

namespace xload {
namespace {

// How a tally names a mesh; files leave many unnamed.
const char* meshName(const char* name) {
    return name && *name ? name : "(unnamed)";
}

// A mesh that failed, by its name, with the result its line gives.
void noteMesh(ProblemTally& tally, const XMeshContainer& mc, HRESULT hr) {
    tally.Note(meshName(mc.Name), int32_t(hr));
}

// What making a mesh drawable builds beside the mesh as loaded: the adjacency kept; for a rigid
// mesh its system-memory copy, the work of optimising it and the managed copy; for a skinned
// one each bone's matrices and the blended conversion (or the mesh skinned in software), its
// vertices once. A vertex that several bone combinations use is copied for each, found only by
// converting: those copies (three a triangle at most) are drawn once made, and so are the
// vertices copied again for software vertex processing.
constexpr uint64_t kRigidTriangleBytes = 70, kRigidVertexBytes = 110;
constexpr uint64_t kBlendedTriangleBytes = 90, kBlendedVertexBytes = 80;
constexpr uint64_t kBoneBytes = sizeof(D3DXMATRIX*) + sizeof(D3DXMATRIX);

uint64_t sourceVertices(ID3DXSkinMesh& skin) {
    ID3DXMesh* source = nullptr;
    skin.GetOriginalMesh(&source);
    const uint64_t vertices = source->GetNumVertices();
    source->Release();
    return vertices;
}

uint64_t drawnMeshBytes(ID3DXSkinMesh& skin) {
    const uint64_t faces = skin.GetNumFaces(), bones = skin.GetNumBones();
    if (bones > 0)
        return 2 * kAllocation + kBoneBytes * bones + kBlendedTriangleBytes * faces +
               kBlendedVertexBytes * sourceVertices(skin);
    return kRigidTriangleBytes * faces + kRigidVertexBytes * sourceVertices(skin);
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

bool makeBlendedMesh(const xfile::DataObject& object, XMeshContainer& mc, LoadContext& c) {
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
    const uint64_t vertices = mc.Mesh->GetNumVertices(), source = sourceVertices(*mc.SkinMesh);
    if (vertices > source && !charge(object, kBlendedVertexBytes * (vertices - source), c))
        return false;
    DWORD p = mc.Mesh->GetFVF() & 0x0E;
    mc.Influences = p == D3DFVF_XYZ ? 1 : int32_t((p - 3) / 2 + 1);
    mc.HardwareSubsets = hardwareSubsets(mc, caps.MaxVertexBlendMatrices);
    ID3DXMesh* software = nullptr;
    if (mc.HardwareSubsets < mc.SubsetCount) {
        if (!charge(object, kBlendedVertexBytes * vertices, c))
            return false;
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

// The drawn mesh of a container the skin-mesh loader filled: blended (or skinned in software)
// for a mesh with bones, else rigid. False when it is left out, the file may not build it or
// memory runs out.
bool makeDrawnMesh(const xfile::DataObject& object, XMeshContainer& mc, ID3DXBuffer* adjacency,
                   LoadContext& c) {
    if (!charge(object, adjacency->GetBufferSize() + kAllocation + drawnMeshBytes(*mc.SkinMesh), c))
        return false;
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
    return makeBlendedMesh(object, mc, c);
}

} // namespace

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

void loadMesh(const xfile::DataObject& object, LoadContext& c, ActorFrame* frame) {
    const std::string& name = object.GetName();
    if (!charge(object,
                sizeof(XMeshContainer) + kAllocation + (name.empty() ? 0 : nameBytes(name)) +
                    entryBytes(modelOf(c).MeshContainers) + entryBytes(frame->MeshContainers),
                c))
        return;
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
        // Data that points outside itself, skins that would grow past what the file holds, a
        // mesh past what the file may build and memory running out refuse the file; an empty
        // mesh is only left out.
        if (object.BuiltTooMuch())
            refuse(c, xfile::kBuildsBeyondItsSize);
        else if (hr == D3DXERR_INVALIDDATA)
            refuse(c, "mesh data out of range");
        else if (hr == D3DXERR_TOOMANYINFLUENCES)
            refuse(c, "a skin's bones name its vertices too often");
        else if (hr == E_OUTOFMEMORY)
            refuse(c, kOutOfMemory);
        freeContainer(mc);
        return;
    }
    const bool built = makeDrawnMesh(object, *mc, adjacency, c);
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

} // namespace xload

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

} // namespace qx
