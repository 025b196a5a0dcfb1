// D3DXLoadSkinMeshFromXof on every Mesh of an arbitrary file (no device), followed by the
// software skinning path with identity bones: nothing may read outside the meshes.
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
