// Loading real MD2 and MDL files into a model against Debian's libassimp importing the same
// file. Memory is what each keeps.
#include "models/MD2Models.h"
#include "models/MDLModels.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <filesystem>
#include <string>

#ifdef ACTORS_WITH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

namespace {

const char* const kFiles[] = {"md2/faerie.md2", "md2/sydney.md2", "mdl/man.mdl", "mdl/chrome_sphere.mdl"};

std::string pathOf(int64_t index) {
    return std::string(TORVANE_TESTDATA_DIR) + "/models/" + kFiles[index];
}

size_t heapInUse() {
    return mallinfo2().uordblks;
}

bool isMd2(int64_t index) {
    return index < 2;
}

void BM_LoadActorOurs(benchmark::State& state) {
    std::string path = pathOf(state.range(0));
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("test model not found");
        return;
    }
    state.SetLabel(kFiles[state.range(0)]);
    size_t kept = 0;
    for (auto _ : state) {
        size_t before = heapInUse();
        bool md2 = isMd2(state.range(0));
        int32_t model = md2 ? qx::LoadMD2Model(path.c_str(), 0) : qx::LoadMDLModel(path.c_str(), 0);
        if (model < 0) {
            state.SkipWithError("load failed");
            break;
        }
        kept = heapInUse() - before;
        if (md2)
            MD2_Delete(&qx::TheMD2Models.Records[model]);
        else
            MDL_Delete(&qx::TheMDLModels.Records[model]);
    }
    state.counters["kept_bytes"] = double(kept);
}
BENCHMARK(BM_LoadActorOurs)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

#ifdef ACTORS_WITH_ASSIMP
void BM_LoadActorAssimp(benchmark::State& state) {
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
        // Plain triangles, as our loader keeps them (no vertex joining: neither format shares).
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
        if (!scene) {
            state.SkipWithError("assimp refused the file");
            break;
        }
        kept = heapInUse() - before;
    }
    state.counters["kept_bytes"] = double(kept);
}
BENCHMARK(BM_LoadActorAssimp)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Assimp's MD2 import reads one key frame; ours decodes all of them. The same work for
// assimp is one import per key frame.
void BM_LoadMd2EveryFrameAssimp(benchmark::State& state) {
    std::string path = pathOf(state.range(0));
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("test model not found");
        return;
    }
    state.SetLabel(kFiles[state.range(0)]);
    const int frames = 198; // both test models
    for (auto _ : state)
        for (int frame = 0; frame < frames; ++frame) {
            Assimp::Importer importer;
            importer.SetPropertyInteger(AI_CONFIG_IMPORT_MD2_KEYFRAME, frame);
            if (!importer.ReadFile(path, aiProcess_Triangulate)) {
                state.SkipWithError("assimp refused the file");
                return;
            }
        }
}
BENCHMARK(BM_LoadMd2EveryFrameAssimp)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
