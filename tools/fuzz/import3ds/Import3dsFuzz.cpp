// The 3DS import on arbitrary bytes, from a file as the engine core hands it a path, into a
// mesh on the headless device, drawn.
#include "device/QxDevice.h"
#include "models/Import3ds.h"
#include "models/Import3dsScan.h"

#include "HeadlessDevice.h"
#include "ScratchFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::HeadlessDevice();
    // The scan's image must pass the scan again unchanged: it is all the reader ever sees.
    qx::Scan3dsResult scan = qx::Scan3dsFile({data, size});
    if (scan.Refusal.empty() && qx::Scan3dsFile(scan.Image).Image != scan.Image)
        __builtin_trap();
    const std::string path = fuzz::WriteScratchInput(data, size, ".3ds");
    if (path.empty())
        return 0;
    MAT3DSC* materials = nullptr;
    int32_t count = 0;
    D3DXVECTOR3 centre;
    float radius;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXMesh* mesh = nullptr;
    Load3DS_C(0, 0, path.c_str(), &materials, &count, &centre, &radius, &adjacency, &mesh);
    if (mesh && mesh->GetNumFaces() == 0)
        __builtin_trap();
    if (mesh)
        fuzz::DrawFrame([mesh] {
            DWORD groups = 0;
            mesh->GetAttributeTable(nullptr, &groups);
            std::vector<D3DXATTRIBUTERANGE> table(groups);
            mesh->GetAttributeTable(table.data(), &groups);
            for (const D3DXATTRIBUTERANGE& group : table)
                mesh->DrawSubset(group.AttribId);
        });
    std::free(materials);
    if (adjacency)
        adjacency->Release();
    if (mesh)
        mesh->Release();
    return 0;
}
