// Loading real MD2 and MDL files into a model against Debian's libassimp importing the same
// file. Memory is what each keeps.
#include "ModelFiles.h"
#include "models/MD2Models.h"
#include "models/MDLModels.h"

#ifdef ACTORS_WITH_ASSIMP
#include "AssimpImports.h"

#include <assimp/config.h>
#endif

namespace {

const char* const kFiles[] = {"md2/faerie.md2", "md2/sydney.md2", "mdl/man.mdl", "mdl/chrome_sphere.mdl"};

bool isMd2(int64_t index) {
    return index < 2;
}

void BM_LoadActorOurs(benchmark::State& state) {
    const std::string path = bench::ModelFile(state, "", kFiles);
    if (path.empty())
        return;
    size_t kept = 0;
    for (auto _ : state) {
        size_t before = bench::HeapInUse();
        bool md2 = isMd2(state.range(0));
        int32_t model = md2 ? qx::LoadMD2Model(path.c_str(), 0) : qx::LoadMDLModel(path.c_str(), 0);
        if (model < 0) {
            state.SkipWithError("load failed");
            break;
        }
        kept = bench::HeapInUse() - before;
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
    // Plain triangles, as our loader keeps them (no vertex joining: neither format shares).
    bench::AssimpImports(state, bench::ModelFile(state, "", kFiles), aiProcess_Triangulate);
}
BENCHMARK(BM_LoadActorAssimp)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Assimp's MD2 import reads one key frame; ours decodes all of them. The same work for
// assimp is one import per key frame.
void BM_LoadMd2EveryFrameAssimp(benchmark::State& state) {
    const std::string path = bench::ModelFile(state, "", kFiles);
    if (path.empty())
        return;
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
