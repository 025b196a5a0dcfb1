// Text maps loaded at n and at 10 n (GrowthRatio.h): a load that grows in a straight line shows
// a ratio of about 10; one that looks through all it read for each element, about 100.
//   BM_TextMapMaterialsOfTheirOwn  n surfaces, each naming a material of its own that a .mtr
//                                  text of n bodies describes (each looked up among all made
//                                  before, and searched for through the whole text)
//   BM_TextMapUnclosedBodies       n materials whose bodies do not close, in each way a body
//                                  can run on to the end of its text
//   BM_TextMapMissingMaps          n materials without maps, with the log written: all missing,
//                                  or all naming one missing texture
#include "GrowthRatio.h"
#include "LibraryDevice.h"
#include "device/Log.h"
#include "device/QxDevice.h"
#include "world/TextMaps.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

struct Map {
    int64_t N;
    std::string Path, Folder;
};

std::string materialName(int64_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "textures/m%07lld", static_cast<long long>(i));
    return name;
}

// A map of n surfaces, material i on surface i, its material text written by body(i) ("" for
// none) in the folder named.
Map mapOf(const char* shape, int64_t n, const std::function<std::string(int64_t)>& body) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "textmaps_bench" / shape / std::to_string(n);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "materials");
    std::ofstream materials(folder / "materials" / "all.mtr");
    std::ofstream map(folder / "area.proc");
    map << "mapProcFile003\nmodel { \"_area0\" " << n << "\n";
    for (int64_t i = 0; i < n; ++i) {
        materials << body(i);
        map << "{ \"" << materialName(i)
            << "\" 3 3 ( 0 0 0 0 0 0 0 1 ) ( 1 0 0 1 0 0 0 1 ) ( 0 1 0 0 1 0 0 1 ) 0 1 2 }\n";
    }
    map << "}\n";
    return {n, (folder / "area.proc").string(), folder.string() + "/"};
}

Map mapOf(int64_t n) {
    return mapOf("closed", n, [](int64_t i) {
        return materialName(i) + "\n{\n    diffusemap " + materialName(i) + "_colour.tga\n}\n";
    });
}

// Loads the map afresh; true when it made its n materials and the last one's diffuse map is
// the one given.
bool loads(const Map& map, const std::string& lastDiffuse) {
    qx::ReleaseTextMaps();
    const bool done = D3_Load(map.Path.c_str(), map.Folder.c_str()) == 1 &&
                      int64_t(qx::TheTextMaps.Materials.size()) == map.N &&
                      qx::TheTextMaps.Materials.back().DiffuseMap == lastDiffuse;
    qx::ReleaseTextMaps();
    return done;
}

void BM_TextMapMaterialsOfTheirOwn(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    DebugManager_Enable(0, 0); // three texture lines a material would measure the log
    bench::GrowthRatio(
        state, state.range(0), [](int64_t n) { return mapOf(n); },
        [](const Map& map) { return loads(map, materialName(map.N - 1) + "_colour.tga"); });
}
BENCHMARK(BM_TextMapMaterialsOfTheirOwn)->Arg(3000)->Unit(benchmark::kMillisecond);

// Bodies that never close: each body of the text runs on over all the bodies after it, by
// its lines, by a stage that opens and does not close, on one line, or in a comment.
struct Unclosed {
    const char* Shape;
    std::string (*Body)(int64_t);
    // The last material's diffuse map: the text gives it only where a line can name one.
    std::string (*LastDiffuse)(int64_t n);
};
const Unclosed kUnclosed[] = {
    {"lines",
     [](int64_t i) { return materialName(i) + " {\n    diffusemap " + materialName(i) + ".tga\n"; },
     [](int64_t n) { return materialName(n - 1) + ".tga"; }},
    {"stages", [](int64_t i) { return materialName(i) + "\n{\n    {\n"; },
     [](int64_t) { return std::string(); }},
    {"one line",
     [](int64_t i) { return materialName(i) + " { bumpmap " + materialName(i) + ".tga "; },
     [](int64_t) { return std::string(); }},
    {"comments", [](int64_t i) { return materialName(i) + " { /* "; },
     [](int64_t) { return std::string(); }},
};

void BM_TextMapUnclosedBodies(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    DebugManager_Enable(0, 0);
    const Unclosed& shape = kUnclosed[state.range(0)];
    state.SetLabel(shape.Shape);
    bench::GrowthRatio(
        state, state.range(1), [&](int64_t n) { return mapOf(shape.Shape, n, shape.Body); },
        [&](const Map& map) { return loads(map, shape.LastDiffuse(map.N)); });
}
BENCHMARK(BM_TextMapUnclosedBodies)
    ->ArgsProduct({{0, 1, 2, 3}, {5000}})
    ->Unit(benchmark::kMillisecond);

// Materials whose maps are all missing, each its own or all one, told in the log as they are
// met: a line or two for each would measure the log.
void BM_TextMapMissingMaps(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    const bool oneTexture = state.range(0) == 1;
    state.SetLabel(oneTexture ? "all naming one missing texture" : "each missing its own");
    const std::string log =
        (std::filesystem::temp_directory_path() / "textmaps_bench.log").string();
    DebugManager_Enable(1, 0);
    StartLog(log.c_str());
    bench::GrowthRatio(
        state, state.range(1),
        [&](int64_t n) {
            return mapOf(oneTexture ? "one missing" : "missing", n, [&](int64_t i) {
                return oneTexture ? materialName(i) + "\n{\n    diffusemap missing.tga\n}\n"
                                  : std::string();
            });
        },
        [&](const Map& map) { return loads(map, oneTexture ? "missing.tga" : ""); });
    EndLog();
    DebugManager_Enable(0, 0);
    std::filesystem::remove(log);
}
BENCHMARK(BM_TextMapMissingMaps)->ArgsProduct({{0, 1}, {5000}})->Unit(benchmark::kMillisecond);

// D3_FindMaterial of a material a map made: found by its name, the material texts not read
// again, however long they are.
void BM_TextMapKnownMaterial(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    DebugManager_Enable(0, 0);
    const Map map = mapOf(state.range(0));
    qx::ReleaseTextMaps();
    if (D3_Load(map.Path.c_str(), map.Folder.c_str()) != 1)
        return state.SkipWithError("the map did not load");
    const std::string name = materialName(map.N / 2);
    for (auto _ : state)
        if (D3_FindMaterial(name.c_str(), map.Folder.c_str()) != int32_t(map.N / 2))
            return state.SkipWithError("the material found is not the one the map made");
    qx::ReleaseTextMaps();
}
BENCHMARK(BM_TextMapKnownMaterial)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

} // namespace
