// A text map of n surfaces, each naming a material of its own that a .mtr text of n bodies
// describes, loaded at n and at 10 n (GrowthRatio.h). Each material was looked up among all
// made before, and its body searched for through the whole text: a load that grows in a
// straight line shows a ratio of about 10; one that searched, about 100.
#include "GrowthRatio.h"
#include "LibraryDevice.h"
#include "device/QxDevice.h"
#include "world/TextMaps.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Map {
    int64_t N;
    std::string Path, Folder;
};

Map mapOf(int64_t n) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "textmaps_bench" / std::to_string(n);
    std::filesystem::create_directories(folder / "materials");
    std::ofstream materials(folder / "materials" / "all.mtr");
    std::ofstream map(folder / "area.proc");
    map << "mapProcFile003\nmodel { \"_area0\" " << n << "\n";
    for (int64_t i = 0; i < n; ++i) {
        const std::string name = "textures/m" + std::to_string(i);
        materials << name << "\n{\n    diffusemap " << name << "_colour.tga\n}\n";
        map << "{ \"" << name << "\" 3 3 ( 0 0 0 0 0 0 0 1 ) ( 1 0 0 1 0 0 0 1 ) ( 0 1 0 0 1 0 0 1 ) 0 1 2 }\n";
    }
    map << "}\n";
    return {n, (folder / "area.proc").string(), folder.string() + "/"};
}

void BM_TextMapMaterialsOfTheirOwn(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    DebugManager_Enable(0, 0); // three texture lines a material would measure the log
    bench::GrowthRatio(state, state.range(0), mapOf, [](const Map& map) {
        qx::ReleaseTextMaps();
        const bool done = D3_Load(map.Path.c_str(), map.Folder.c_str()) == 1 &&
                          int64_t(qx::TheTextMaps.Materials.size()) == map.N &&
                          qx::TheTextMaps.Materials.back().DiffuseMap ==
                              "textures/m" + std::to_string(map.N - 1) + "_colour.tga";
        qx::ReleaseTextMaps();
        return done;
    });
}
BENCHMARK(BM_TextMapMaterialsOfTheirOwn)->Arg(3000)->Unit(benchmark::kMillisecond);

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
    const std::string name = "textures/m" + std::to_string(map.N / 2);
    for (auto _ : state)
        if (D3_FindMaterial(name.c_str(), map.Folder.c_str()) != int32_t(map.N / 2))
            return state.SkipWithError("the material found is not the one the map made");
    qx::ReleaseTextMaps();
}
BENCHMARK(BM_TextMapKnownMaterial)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

} // namespace
