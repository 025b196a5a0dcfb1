// Loading real .x files into a model (frames, meshes optimised for drawing, skins, animation
// sets), textures off, on the library's device as the engine does, against Debian's libassimp
// importing the same file. Memory is what each keeps.
#include "CompressedXFile.h"
#include "ModelFiles.h"
#include "models/XModels.h"
#include "resources/Materials.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef XMODELS_WITH_ASSIMP
#include "AssimpImports.h"
#endif

namespace {

const char* const kFiles[] = {"Testwuson.X",           "test_cube_binary.x",   "test_cube_compressed.x",
                              "test_cube_text.x",      "fromtruespace_bin32.x", "anim_test.x",
                              "kwxport_test_cubewithvcolors.x", "malformed_skinweights_oob.x"};

// Materials outlive their model in the material table; a run of thousands of loads would
// measure that table's growth instead of the loader.
void releaseWithMaterials(int32_t model) {
    const qx::ActorModelX& loaded = qx::TheXModels.Records[model];
    for (int32_t g = 0; g < loaded.MeshGroups.Size(); ++g)
        MaterialFactory_DeleteMaterial(loaded.MeshGroups[g]->Material);
    qx::DeleteXModel(model);
}

void BM_LoadXOurs(benchmark::State& state) {
    const std::string path = bench::ModelFile(state, "x/", kFiles);
    if (path.empty() || !bench::LibraryDeviceFor(state))
        return;
    bench::ModelLoads(
        state, [&] { return qx::LoadXFile(path.c_str(), 0); }, releaseWithMaterials);
}
BENCHMARK(BM_LoadXOurs)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

// A triangle whose material list counts range(0) materials and gives one, in a file long
// enough to hold them all: each counted material is one more record of the material table,
// so the load should grow with the count in a straight line.
void BM_LoadXMaterialCount(benchmark::State& state) {
    if (!bench::LibraryDeviceFor(state))
        return;
    const int64_t count = state.range(0);
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "xmodels_bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / ("materials" + std::to_string(count) + ".x")).string();
    std::ofstream(path) << "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                        << " MeshMaterialList { " << count << "; 1; 0;;"
                        << " Material { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; } } }\n// "
                        << std::string(size_t(count) * 3, '-') << "\n";
    bench::ModelLoads(
        state, [&] { return qx::LoadXFile(path.c_str(), 0); }, releaseWithMaterials);
    state.SetComplexityN(count);
}
BENCHMARK(BM_LoadXMaterialCount)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Twenty loads of a 300 KB file whose list counts 10,000 materials and gives one, each model
// freed as its last entity frees it: its materials stay in the table, so every load adds
// 10,000 records to it. A table that copied itself to grow would make each load slower than
// the one before; the median load should stay within 1.5 times the first.
void BM_LoadXKeepingMaterials(benchmark::State& state) {
    if (!bench::LibraryDeviceFor(state))
        return;
    constexpr int kLoads = 20;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "xmodels_bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "materials_kept.x").string();
    std::string text =
        "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
        " MeshMaterialList { 10000; 1; 0;; Material { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; } } }\n// ";
    text += std::string(300000 - text.size() - 1, '-') + "\n";
    std::ofstream(path) << text;
    // Each run starts from a fresh table after one load, so the first timed load pays no
    // start-up of the reader and, like the others, adds to a table that holds materials.
    auto freshTable = [&] {
        MaterialFactory_Initialize();
        qx::DeleteXModel(qx::LoadXFile(path.c_str(), 0));
    };
    freshTable();
    double first = 0, median = 0, slowest = 0;
    for (auto _ : state) {
        std::vector<double> ms;
        for (int i = 0; i < kLoads; ++i) {
            const auto begun = std::chrono::steady_clock::now();
            const int32_t model = qx::LoadXFile(path.c_str(), 0);
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun)
                    .count());
            if (model < 0) {
                state.SkipWithError("load failed");
                return;
            }
            qx::DeleteXModel(model);
        }
        first += ms.front();
        std::sort(ms.begin(), ms.end());
        median += ms[kLoads / 2];
        slowest += ms.back();
        state.PauseTiming();
        freshTable();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = benchmark::Counter(first, benchmark::Counter::kAvgIterations);
    state.counters["median_ms"] = benchmark::Counter(median, benchmark::Counter::kAvgIterations);
    state.counters["slowest_ms"] = benchmark::Counter(slowest, benchmark::Counter::kAvgIterations);
    state.counters["median_per_first"] = median / first;
}
BENCHMARK(BM_LoadXKeepingMaterials)->Unit(benchmark::kMillisecond);

// Compressed files that give their materials by reference, three bytes each before
// compression: a triangle of a million (5 KB) and eight such meshes (40 KB), both refused, and
// a triangle of 131,073, as many as a file may make on one triangle, which loads whole. A
// refusal should take about what reading the references it reads takes.
void BM_LoadXMaterialReferences(benchmark::State& state) {
    if (!bench::LibraryDeviceFor(state))
        return;
    const struct {
        const char* Name;
        int Meshes;
        uint32_t References;
        int32_t Groups; // 0: refused
    } files[] = {{"million", 1, 999999, 0},
                 {"eight_millions", 8, 999999, 0},
                 {"allowance", 1, 131072, 131073}};
    const auto& file = files[state.range(0)];
    std::string meshes;
    for (int m = 0; m < file.Meshes; ++m) {
        meshes += "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { " +
                  std::to_string(file.References + 1) + "; 1; 0;; {m}";
        for (uint32_t i = 0; i < file.References; ++i)
            meshes += "{m}";
        meshes += " } }\n";
    }
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "xmodels_bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (std::string(file.Name) + ".x")).string();
    std::ofstream(path, std::ios::binary) << torvane::test::CompressedXFile(
        "xof 0303txt 0032\nMaterial m { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }\n" + meshes);
    state.SetLabel(file.Name);
    for (auto _ : state) {
        const int32_t model = qx::LoadXFile(path.c_str(), 0);
        const int32_t groups = model < 0 ? 0 : qx::TheXModels.Records[model].MeshGroups.Size();
        if (groups != file.Groups) {
            state.SkipWithError("the file was not refused or loaded as it should be");
            break;
        }
        if (model >= 0)
            releaseWithMaterials(model);
    }
}
BENCHMARK(BM_LoadXMaterialReferences)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A mesh of 200,000 triangles with range(0) material lists of one material each: the faces
// take the first list, and each later one should cost only what it holds, so 20,000 lists
// should load in about the time one does.
void BM_LoadXMaterialLists(benchmark::State& state) {
    if (!bench::LibraryDeviceFor(state))
        return;
    constexpr int64_t faces = 200000;
    const int64_t lists = state.range(0);
    std::string text =
        "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; " + std::to_string(faces) + ";";
    for (int64_t f = 0; f < faces; ++f)
        text += f + 1 < faces ? " 3;0,1,2;," : " 3;0,1,2;;";
    for (int64_t l = 0; l < lists; ++l)
        text += " MeshMaterialList { 1; 1; 0;; Material { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; } }";
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "xmodels_bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / ("lists" + std::to_string(lists) + ".x")).string();
    std::ofstream(path) << text << " }\n";
    for (auto _ : state) {
        const int32_t model = qx::LoadXFile(path.c_str(), 0);
        if (model < 0 ||
            qx::TheXModels.Records[model].MeshContainers[0]->Mesh->GetNumFaces() != DWORD(faces)) {
            state.SkipWithError("the mesh did not load whole");
            break;
        }
        releaseWithMaterials(model);
    }
}
BENCHMARK(BM_LoadXMaterialLists)->Arg(1)->Arg(20000)->Unit(benchmark::kMillisecond);

// Compressed files of one small object many times over, which loaded in gigabytes and seconds:
// 5,000,000 frames (76 KB), a fan of 3,000,000 triangles (10 KB) and 2,000,000 animation sets
// (74 KB). Each is refused once it has built what its stored size may build, so a refusal
// should take about what building that much takes.
void BM_LoadXManySmallObjects(benchmark::State& state) {
    if (!bench::LibraryDeviceFor(state))
        return;
    auto repeated = [](const std::string& item, size_t count) {
        std::string out;
        out.reserve(item.size() * count);
        for (size_t i = 0; i < count; ++i)
            out += item;
        return out;
    };
    const struct {
        const char* Name;
        std::string Body;
    } files[] = {
        {"frames", repeated("Frame{}", 5000000)},
        {"fan", "Mesh{3;0;0;0;,1;0;0;,0;1;0;;1;3000002;0" + repeated(",1,2", 1500001) + ";;}"},
        {"animation_sets", repeated("AnimationSet{}", 2000000)},
    };
    const auto& file = files[state.range(0)];
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "xmodels_bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (std::string(file.Name) + "_compressed.x")).string();
    std::ofstream(path, std::ios::binary)
        << torvane::test::CompressedXFile("xof 0303txt 0032\n" + file.Body);
    state.SetLabel(file.Name);
    for (auto _ : state) {
        const int32_t model = qx::LoadXFile(path.c_str(), 0);
        if (model >= 0) {
            state.SkipWithError("the file was not refused");
            releaseWithMaterials(model);
            break;
        }
    }
}
BENCHMARK(BM_LoadXManySmallObjects)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#ifdef XMODELS_WITH_ASSIMP
void BM_LoadXAssimp(benchmark::State& state) {
    // What our loader does too: triangles, and vertices shared where they may be.
    bench::AssimpImports(state, bench::ModelFile(state, "x/", kFiles),
                         aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
}
BENCHMARK(BM_LoadXAssimp)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
