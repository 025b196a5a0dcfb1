// The 3DS import on arbitrary bytes, from a file as the engine core hands it a path.
#include "device/QxDevice.h"
#include "models/Import3ds.h"
#include "models/Import3dsScan.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// One scratch file for the whole run, removed at exit.
const char* scratchPath() {
    static char path[] = "/tmp/fuzz_import3ds_XXXXXX";
    static const int made = [] {
        int fd = mkstemp(path);
        if (fd >= 0)
            close(fd);
        std::atexit([] { std::remove(path); });
        return fd;
    }();
    return made >= 0 ? path : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int quiet = DebugManager_Enable(0, 0); // no log file beside the run
    (void)quiet;
    // The scan's image must pass the scan again unchanged: it is all the reader ever sees.
    qx::Scan3dsResult scan = qx::Scan3dsFile({data, size});
    if (scan.Refusal.empty() && qx::Scan3dsFile(scan.Image).Image != scan.Image)
        __builtin_trap();
    const char* path = scratchPath();
    FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    MAT3DSC* materials = nullptr;
    int32_t count = 0;
    D3DXVECTOR3 centre;
    float radius;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXMesh* mesh = nullptr;
    Load3DS_C(0, 0, path, &materials, &count, &centre, &radius, &adjacency, &mesh);
    if (mesh && mesh->GetNumFaces() == 0)
        __builtin_trap();
    std::free(materials);
    if (adjacency)
        adjacency->Release();
    if (mesh)
        mesh->Release();
    return 0;
}
