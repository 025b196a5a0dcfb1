// Levels whose records name one run of another lump many times (tests/engineutil/world/
// BspShapes.h), loaded or drawn at n records and at 10 n (GrowthRatio.h): a load or frame that
// grows with what the file stores shows a ratio of about 10 or less, one that builds or walks a
// product of the file about 100. And a frame of the honest level at the limits of the format's
// later compile tools, with the process's CPU time it takes.
#include "GrowthRatio.h"
#include "LibraryDevice.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "world/BspLevels.h"
#include "world/WadPackages.h"

#include "BspCamera.h"
#include "BspShapes.h"
#include "LevelFrames.h"
#include "PackageWriters.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kFrameSize = 256;

std::string write(const std::string& name, const bsptest::File& level) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "level_bounds_bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << level.bytes();
    return path;
}

// The index of a level loaded from a file, -1 when refused.
int32_t loaded(const std::string& path) {
    const int32_t index = BSPSystem_Create();
    return BSPSystem_Load(index, path.c_str(), 0, 0, nullptr, 0) ? index : -1;
}

// One frame of a level; true when it drew faces.
bool drawn(int32_t index) {
    return bench::DrawLevelFrame(index) > 0;
}

// Loads of a shape at n and 10 n; `refused` when the loader is to refuse both.
template <class Shape> void loadsOf(benchmark::State& state, Shape shape, bool refused) {
    if (!bench::LibraryDevice(kFrameSize, kFrameSize))
        return state.SkipWithError("no device");
    bench::GrowthRatio(
        state, state.range(0),
        [&](int64_t n) { return write("load" + std::to_string(n) + ".bsp", shape(int(n))); },
        [&](const std::string& path) {
            const int32_t index = loaded(path);
            BSPSystem_DestroyAll();
            return (index < 0) == refused;
        });
    BSPSystem_DestroyAll();
}

// Frames of a shape, loaded at n and 10 n, from the room's player start.
template <class Shape> void framesOf(benchmark::State& state, Shape shape) {
    if (!bench::LibraryDevice(kFrameSize, kFrameSize))
        return state.SkipWithError("no device");
    bsptest::LookFrom(-64, 0, 48);
    bench::GrowthRatio(
        state, state.range(0),
        [&](int64_t n) {
            return loaded(write("frame" + std::to_string(n) + ".bsp", shape(int(n))));
        },
        [](int32_t index) { return drawn(index); });
    BSPSystem_DestroyAll();
}

// n faces naming one run of 65,535 surface edges: refused before anything is built.
void BM_LoadFacesOnOneEdgeRun(benchmark::State& state) {
    loadsOf(
        state, [](int n) { return bsptest::facesSharingAnEdgeRun(n); }, true);
}
BENCHMARK(BM_LoadFacesOnOneEdgeRun)->Arg(100)->Unit(benchmark::kMillisecond);

// n leaves naming one run of 65,535 marked faces.
void BM_LoadLeavesOnOneMarkRun(benchmark::State& state) {
    loadsOf(
        state, [](int n) { return bsptest::leavesSharingAMarkRun(n); }, false);
}
BENCHMARK(BM_LoadLeavesOnOneMarkRun)->Arg(1000)->Unit(benchmark::kMillisecond);

// n faces naming one lightmap of 301 x 301 luxels.
void BM_LoadFacesOnOneLightmap(benchmark::State& state) {
    loadsOf(
        state, [](int n) { return bsptest::facesSharingALightmap(n); }, false);
}
BENCHMARK(BM_LoadFacesOnOneLightmap)->Arg(100)->Unit(benchmark::kMillisecond);

// A frame of n leaves, each naming the same run of 65,535 marked faces, or runs one mark apart.
void BM_FrameLeavesOnOneMarkRun(benchmark::State& state) {
    framesOf(state, [](int n) { return bsptest::leavesSharingAMarkRun(n); });
}
BENCHMARK(BM_FrameLeavesOnOneMarkRun)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FrameLeavesOnOverlappingMarkRuns(benchmark::State& state) {
    framesOf(state, [](int n) { return bsptest::leavesSharingAMarkRun(n, 65535, true); });
}
BENCHMARK(BM_FrameLeavesOnOverlappingMarkRuns)->Arg(1000)->Unit(benchmark::kMillisecond);

// A frame of n models rooted at the world's root, whose leaf sees n leaves.
void BM_FrameModelsSeeingManyLeaves(benchmark::State& state) {
    framesOf(state, [](int n) { return bsptest::modelsSeeingManyLeaves(n, n); });
}
BENCHMARK(BM_FrameModelsSeeingManyLeaves)->Arg(1000)->Unit(benchmark::kMillisecond);

// A frame of n models, each rooted at a leaf of its own with a visible set of its own.
void BM_FrameModelsInLeavesOfTheirOwn(benchmark::State& state) {
    framesOf(state, [](int n) { return bsptest::modelsInLeavesOfTheirOwn(n); });
}
BENCHMARK(BM_FrameModelsInLeavesOfTheirOwn)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A frame of the level at the limits from its player start, looking ahead and down at the
// floor, its 4,096 textures from a WAD package (state.range(0) 1) or missing (0).
void BM_FrameOfTheLevelAtTheLimits(benchmark::State& state) {
    if (!bench::LibraryDevice(kFrameSize, kFrameSize))
        return state.SkipWithError("no device");
    const bsptest::File limits = bsptest::levelAtTheLimits();
    if (state.range(0)) {
        std::vector<packagetest::WadEntry> textures;
        for (const bsptest::Texture& t : limits.Textures)
            textures.push_back({t.Name, 0x43, packagetest::mipTexture(t.Name, 8, 8, {0x808080})});
        const std::filesystem::path wad = std::filesystem::temp_directory_path() / "limits.wad";
        std::ofstream(wad, std::ios::binary) << packagetest::wad(textures);
        WAD_Load(wad.string().c_str());
    }
    const int32_t index = loaded(write("limits.bsp", limits));
    if (index < 0)
        return state.SkipWithError("the level was refused");
    bsptest::LookFrom(14336, 14336, 400, 1, 0, -1);
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuMs();
        if (!drawn(index)) {
            state.SkipWithError("the level did not draw");
            break;
        }
        cpu += processCpuMs() - before;
    }
    state.counters["faces"] = double(qx::BSPLevels().Records[index].FacesDrawn);
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    BSPSystem_DestroyAll();
    WAD_CloseAll();
}
BENCHMARK(BM_FrameOfTheLevelAtTheLimits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
