// Loading real .x files into a model (frames, meshes optimised for drawing, skins, animation
// sets) against Debian's libassimp importing the same file. Memory is what each keeps.
#include "models/XModels.h"
#include "resources/Materials.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <filesystem>
#include <string>

#ifdef XMODELS_WITH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

namespace {

const char* const kFiles[] = {"Testwuson.X", "test_cube_binary.x", "test_cube_compressed.x"};

std::string pathOf(int64_t index) {
    return std::string(TORVANE_TESTDATA_DIR) + "/models/x/" + kFiles[index];
}

size_t heapInUse() {
    return mallinfo2().uordblks;
}

void BM_LoadXOurs(benchmark::State& state) {
    std::string path = pathOf(state.range(0));
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("test model not found");
        return;
    }
    state.SetLabel(kFiles[state.range(0)]);
    size_t kept = 0;
    for (auto _ : state) {
        size_t before = heapInUse();
        int32_t model = qx::LoadXFile(path.c_str(), 0);
        if (model < 0) {
            state.SkipWithError("load failed");
            break;
        }
        kept = heapInUse() - before;
        // Materials outlive their model in the material table; a run of thousands of loads
        // would measure that table's growth instead of the loader.
        const qx::ActorModelX& loaded = qx::TheXModels.Records[model];
        for (int32_t g = 0; g < loaded.MeshGroups.Size(); ++g)
            MaterialFactory_DeleteMaterial(loaded.MeshGroups[g]->Material);
        qx::DeleteXModel(model);
    }
    state.counters["kept_bytes"] = double(kept);
}
BENCHMARK(BM_LoadXOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#ifdef XMODELS_WITH_ASSIMP
void BM_LoadXAssimp(benchmark::State& state) {
    std::string path = pathOf(state.range(0));
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("test model not found");
        return;
    }
    state.SetLabel(kFiles[state.range(0)]);
    size_t kept = 0;
    for (auto _ : state) {
        size_t before = heapInUse();
        Assimp::Importer importer;
        // What our loader does too: triangles, and vertices shared where they may be.
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
        if (!scene) {
            state.SkipWithError("assimp refused the file");
            break;
        }
        kept = heapInUse() - before;
    }
    state.counters["kept_bytes"] = double(kept);
}
BENCHMARK(BM_LoadXAssimp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

} // namespace
