// Loading real .x files into a model (frames, meshes optimised for drawing, skins, animation
// sets), textures off, on the library's device as the engine does, against Debian's libassimp
// importing the same file. Memory is what each keeps.
#include "ModelFiles.h"
#include "models/XModels.h"
#include "resources/Materials.h"

#ifdef XMODELS_WITH_ASSIMP
#include "AssimpImports.h"
#endif

namespace {

const char* const kFiles[] = {"Testwuson.X",           "test_cube_binary.x",   "test_cube_compressed.x",
                              "test_cube_text.x",      "fromtruespace_bin32.x", "anim_test.x",
                              "kwxport_test_cubewithvcolors.x", "malformed_skinweights_oob.x"};

void BM_LoadXOurs(benchmark::State& state) {
    const std::string path = bench::ModelFile(state, "x/", kFiles);
    if (path.empty() || !bench::LibraryDeviceFor(state))
        return;
    bench::ModelLoads(
        state, [&] { return qx::LoadXFile(path.c_str(), 0); },
        [](int32_t model) {
            // Materials outlive their model in the material table; a run of thousands of loads
            // would measure that table's growth instead of the loader.
            const qx::ActorModelX& loaded = qx::TheXModels.Records[model];
            for (int32_t g = 0; g < loaded.MeshGroups.Size(); ++g)
                MaterialFactory_DeleteMaterial(loaded.MeshGroups[g]->Material);
            qx::DeleteXModel(model);
        });
}
BENCHMARK(BM_LoadXOurs)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

#ifdef XMODELS_WITH_ASSIMP
void BM_LoadXAssimp(benchmark::State& state) {
    // What our loader does too: triangles, and vertices shared where they may be.
    bench::AssimpImports(state, bench::ModelFile(state, "x/", kFiles),
                         aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
}
BENCHMARK(BM_LoadXAssimp)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
