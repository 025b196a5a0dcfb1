// D3DXLoadSkinMeshFromXof on every Mesh of an arbitrary file (no device), followed by the
// software skinning path with identity bones and the conversion for device blending: nothing
// may read outside the meshes.
#include "D3DXMesh.h"
#include "XFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void skin(ID3DXSkinMesh* skinMesh, ID3DXBuffer* adjacency) {
    ID3DXMesh* skinned = nullptr;
    if (FAILED(skinMesh->GenerateSkinnedMesh(D3DXMESH_WRITEONLY, 0,
                                             static_cast<DWORD*>(adjacency->GetBufferPointer()),
                                             nullptr, &skinned)))
        __builtin_trap();
    std::vector<D3DXMATRIX> bones(skinMesh->GetNumBones());
    for (D3DXMATRIX& m : bones)
        D3DXMatrixIdentity(&m);
    skinMesh->UpdateSkinnedMesh(bones.data(), nullptr, skinned);
    DWORD influences = 0;
    skinMesh->GetMaxFaceInfluences(&influences);
    skinned->Release();

    DWORD combinations = 0;
    ID3DXBuffer *table = nullptr, *remap = nullptr;
    ID3DXMesh* blended = nullptr;
    std::vector<DWORD> adjacencyOut(size_t(skinMesh->GetNumFaces()) * 3);
    if (SUCCEEDED(skinMesh->ConvertToBlendedMesh(
            D3DXMESH_SYSTEMMEM, static_cast<DWORD*>(adjacency->GetBufferPointer()),
            adjacencyOut.data(), &combinations, &table, nullptr, &remap, &blended))) {
        // Every bone id of every combination names a bone or none.
        const auto* c = static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer());
        for (DWORD i = 0; i < combinations; ++i)
            if (c[i].BoneId[0] != UINT32_MAX && c[i].BoneId[0] >= skinMesh->GetNumBones())
                __builtin_trap();
        blended->Release();
        table->Release();
        remap->Release();
    }
}

void load(const xfile::DataObject& o) {
    if (o.GetTypeName() == "Mesh") {
        ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *names = nullptr, *offsets = nullptr;
        ID3DXSkinMesh* skinMesh = nullptr;
        DWORD count = 0;
        if (SUCCEEDED(D3DXLoadSkinMeshFromXof(&o, D3DXMESH_SYSTEMMEM, nullptr, &adjacency,
                                              &materials, &count, &names, &offsets, &skinMesh))) {
            skin(skinMesh, adjacency);
            for (ID3DXBuffer* b : {adjacency, materials, names, offsets})
                b->Release();
            skinMesh->Release();
        }
    }
    for (const auto& child : o.Children())
        if (child.Object)
            load(*child.Object);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
    if (auto file = xfile::File::Read({data, size}, templates))
        for (const auto& o : file->Objects())
            load(*o);
    return 0;
}
