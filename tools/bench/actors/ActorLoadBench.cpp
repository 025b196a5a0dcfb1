// Loading real MDL files into a model, textures off, against Debian's libassimp importing the
// same file; loading real MD2 files (a vertex buffer per key frame) against the bare decode of
// every frame. Both load on the library's device, as the engine does. Memory is what each keeps.
#include "ModelFiles.h"
#include "models/MD2Models.h"
#include "models/MDLModels.h"
#include "models/Md2File.h"
#include "models/ModelFile.h"
#include "resources/Textures.h"

#include <cstdlib>
#include <vector>

#ifdef ACTORS_WITH_ASSIMP
#include "AssimpImports.h"

#include <assimp/config.h>
#endif

namespace {

const char* const kMdlFiles[] = {"man.mdl", "chrome_sphere.mdl", "blend_additive.mdl", "multiple_roots.mdl",
                                 "duplicate_sequence_groups/duplicate_sequence_groups.mdl"};
const char* const kMd2Files[] = {"faerie.md2", "sydney.md2"};

// The device and actor shaders the engine core has made before its first model loads.
bool actorDevice(benchmark::State& state) {
    if (!bench::LibraryDeviceFor(state))
        return false;
    static const bool shaders = InitMD2() != 0;
    if (!shaders)
        state.SkipWithError("no actor shaders");
    return shaders;
}

void BM_LoadMdlOurs(benchmark::State& state) {
    const std::string path = bench::ModelFile(state, "mdl/", kMdlFiles);
    if (path.empty() || !actorDevice(state))
        return;
    bench::ModelLoads(
        state, [&] { return qx::LoadMDLModel(path.c_str(), 0); },
        [](int32_t model) { MDL_Delete(&qx::TheMDLModels.Records[model]); });
}
BENCHMARK(BM_LoadMdlOurs)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// With their skins made into textures, as assimp reads them too; the textures are given back
// with the model.
void BM_LoadMdlTexturedOurs(benchmark::State& state) {
    const std::string path = bench::ModelFile(state, "mdl/", kMdlFiles);
    if (path.empty() || !actorDevice(state))
        return;
    for (auto _ : state) {
        ActorModel* m = qx::UsedMDLModel(qx::LoadMDLModel(path.c_str(), 1));
        if (!m) {
            state.SkipWithError("load failed");
            break;
        }
        for (MDLTexture* t : m->Textures)
            TextureFactory_DeleteTexture(t->TextureId);
        MDL_Delete(m);
    }
}
BENCHMARK(BM_LoadMdlTexturedOurs)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_LoadMd2Ours(benchmark::State& state) {
    const std::string path = bench::ModelFile(state, "md2/", kMd2Files);
    if (path.empty() || !actorDevice(state))
        return;
    bench::ModelLoads(
        state, [&] { return qx::LoadMD2Model(path.c_str(), 0); },
        [](int32_t model) { MD2_Delete(&qx::TheMD2Models.Records[model]); });
}
BENCHMARK(BM_LoadMd2Ours)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// What every MD2 load must do at the least: read and check the file, then decode every frame's
// position for every triangle corner into plain memory, with no device.
void BM_DecodeMd2Frames(benchmark::State& state) {
    const std::string path = bench::ModelFile(state, "md2/", kMd2Files);
    if (path.empty())
        return;
    size_t kept = 0;
    for (auto _ : state) {
        size_t before = bench::HeapInUse();
        qx::ModelFileImage image;
        qx::Md2FileData file;
        std::string refusal;
        if (!qx::ReadModelFile(path.c_str(), image) || !qx::ReadMd2File({image.Data, image.Size}, file, refusal)) {
            state.SkipWithError("decode failed");
            break;
        }
        std::vector<float> positions(file.Frames.size() * file.Triangles.size() * 9);
        float* out = positions.data();
        for (const qx::Md2FrameData& frame : file.Frames)
            for (const qx::Md2Triangle& t : file.Triangles)
                for (int k = 0; k < 3; ++k, out += 3)
                    qx::DecodeMd2Vertex(frame, t.Vertex[k], out);
        benchmark::DoNotOptimize(positions.data());
        kept = bench::HeapInUse() - before;
        std::free(image.Data);
    }
    state.counters["kept_bytes"] = double(kept);
}
BENCHMARK(BM_DecodeMd2Frames)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

#ifdef ACTORS_WITH_ASSIMP
void BM_LoadMdlAssimp(benchmark::State& state) {
    // Plain triangles, as our loader keeps them (no vertex joining: the format shares none).
    bench::AssimpImports(state, bench::ModelFile(state, "mdl/", kMdlFiles), aiProcess_Triangulate);
}
BENCHMARK(BM_LoadMdlAssimp)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// Assimp's MD2 import reads one key frame; ours decodes all of them. The same work for
// assimp is one import per key frame.
void BM_LoadMd2EveryFrameAssimp(benchmark::State& state) {
    const std::string path = bench::ModelFile(state, "md2/", kMd2Files);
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
