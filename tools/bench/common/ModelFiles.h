#pragma once

// What the model-loading benchmarks share: the test file of a run, the library's device, and
// the heap a load keeps. TORVANE_TESTDATA_DIR comes from the benchmark's target.

#include "LibraryDevice.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <filesystem>
#include <string>

namespace bench {

// The run's file (files[range(0)]) in the shared test data's models folder, labelled by its
// name; empty, with the run skipped, when the test data are not there.
inline std::string ModelFile(benchmark::State& state, const std::string& folder, const char* const* files) {
    const char* name = files[state.range(0)];
    std::string path = std::string(TORVANE_TESTDATA_DIR) + "/models/" + folder + name;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("test model not found");
        return {};
    }
    state.SetLabel(name);
    return path;
}

// The main arena's bytes in use. glibc's per-thread cache counts freed small blocks as in use
// and hands them out again unseen, so small allocations drop out of a difference between two
// readings: run with GLIBC_TUNABLES=glibc.malloc.tcache_count=0 for exact figures.
inline size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// The library's device, made as the engine core makes it before any model loads; false, with
// the run skipped, when none can be made.
inline bool LibraryDeviceFor(benchmark::State& state) {
    if (LibraryDevice(64, 64))
        return true;
    state.SkipWithError("no device");
    return false;
}

// One load per iteration: load gives the model's index (negative when it is refused), release
// gives the model back. "kept_bytes" is the heap the loaded model holds.
template <class Load, class Release> void ModelLoads(benchmark::State& state, Load load, Release release) {
    size_t kept = 0;
    for (auto _ : state) {
        size_t before = HeapInUse();
        int32_t model = load();
        if (model < 0) {
            state.SkipWithError("load failed");
            break;
        }
        kept = HeapInUse() - before;
        release(model);
    }
    state.counters["kept_bytes"] = double(kept);
}

} // namespace bench
