#pragma once

// What the model-loading benchmarks share: the test file of a run and the heap a load keeps.
// TORVANE_TESTDATA_DIR comes from the benchmark's target.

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

} // namespace bench
