// Importing real .3ds files into one optimised mesh with its materials, against Debian's
// libassimp importing the same file.
#include "device/QxDevice.h"
#include "models/Import3ds.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef MODELS3DS_WITH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

namespace {

const char* const kFiles[] = {"fels.3ds", "test1.3ds"};

std::string pathOf(int64_t index) {
    return std::string(TORVANE_TESTDATA_DIR) + "/models/3ds/" + kFiles[index];
}

void BM_Load3dsOurs(benchmark::State& state) {
    std::string path = pathOf(state.range(0));
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("test model not found");
        return;
    }
    DebugManager_Enable(0, 0);
    state.SetLabel(kFiles[state.range(0)]);
    for (auto _ : state) {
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
        std::free(materials);
        adjacency->Release();
        mesh->Release();
    }
}
BENCHMARK(BM_Load3dsOurs)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

#ifdef MODELS3DS_WITH_ASSIMP
void BM_Load3dsAssimp(benchmark::State& state) {
    std::string path = pathOf(state.range(0));
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("test model not found");
        return;
    }
    state.SetLabel(kFiles[state.range(0)]);
    for (auto _ : state) {
        Assimp::Importer importer;
        // What the import does too: shared vertices, normals, faces ordered for the cache.
        const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                                                           aiProcess_ImproveCacheLocality | aiProcess_SortByPType);
        if (!scene) {
            state.SkipWithError("assimp refused the file");
            break;
        }
    }
}
BENCHMARK(BM_Load3dsAssimp)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
