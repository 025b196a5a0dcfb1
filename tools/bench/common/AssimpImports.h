#pragma once

// Debian's libassimp importing a benchmark's file, the figure our loaders are compared with.
// Only benchmarks include this: the library never links assimp.

#include "ModelFiles.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace bench {

// One import per iteration with these post-processing steps; "kept_bytes" is the heap the
// imported scene holds.
inline void AssimpImports(benchmark::State& state, const std::string& path, unsigned steps) {
    if (path.empty())
        return;
    size_t kept = 0;
    for (auto _ : state) {
        size_t before = HeapInUse();
        Assimp::Importer importer;
        if (!importer.ReadFile(path, steps)) {
            state.SkipWithError("assimp refused the file");
            break;
        }
        kept = HeapInUse() - before;
    }
    state.counters["kept_bytes"] = double(kept);
}

} // namespace bench
