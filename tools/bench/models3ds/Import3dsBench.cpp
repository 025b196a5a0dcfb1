// Importing real .3ds files into one optimised mesh with its materials, on the library's
// device as the engine does, against Debian's libassimp importing the same file. Memory is
// what each keeps.
#include "ModelFiles.h"
#include "device/QxDevice.h"
#include "models/Import3ds.h"

#include <cstdlib>

#ifdef MODELS3DS_WITH_ASSIMP
#include "AssimpImports.h"
#endif

namespace {

const char* const kFiles[] = {"fels.3ds", "test1.3ds", "cubes_with_alpha.3DS", "cube_with_diffuse_texture.3DS",
                              "RotatingCube.3DS"};

void BM_Load3dsOurs(benchmark::State& state) {
    const std::string path = bench::ModelFile(state, "3ds/", kFiles);
    if (path.empty() || !bench::LibraryDeviceFor(state))
        return;
    DebugManager_Enable(0, 0);
    size_t kept = 0;
    for (auto _ : state) {
        size_t before = bench::HeapInUse();
        MAT3DSC* materials = nullptr;
        int32_t count = 0;
        D3DXVECTOR3 centre;
        float radius;
        ID3DXBuffer* adjacency = nullptr;
        ID3DXMesh* mesh = nullptr;
        if (Load3DS_C(0, 0, path.c_str(), &materials, &count, &centre, &radius, &adjacency, &mesh) != 0 || !mesh) {
            state.SkipWithError("load failed");
            break;
        }
        kept = bench::HeapInUse() - before;
        std::free(materials);
        adjacency->Release();
        mesh->Release();
    }
    state.counters["kept_bytes"] = double(kept);
}
BENCHMARK(BM_Load3dsOurs)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

#ifdef MODELS3DS_WITH_ASSIMP
void BM_Load3dsAssimp(benchmark::State& state) {
    // What the import does too: shared vertices, normals, faces ordered for the cache.
    bench::AssimpImports(state, bench::ModelFile(state, "3ds/", kFiles),
                         aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                             aiProcess_ImproveCacheLocality | aiProcess_SortByPType);
}
BENCHMARK(BM_Load3dsAssimp)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
