// The shadow edge list: neighbours found through a hash of the vertex pair, against the
// search through all earlier edges, on grids of growing size. The hashed build stays linear
// (a 20,000-triangle mesh included); the search grows with the square of the edges.
#include "models/ShadowVolumes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// An n x n grid of quads (2 n^2 triangles) at height 0.
struct Grid {
    std::vector<D3DXVECTOR3> Points;
    std::vector<uint16_t> Indices;
};

Grid grid(int n) {
    Grid g;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            g.Points.push_back({float(x), 0, float(z)});
    auto at = [n](int x, int z) { return uint16_t(z * (n + 1) + x); };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            g.Indices.insert(g.Indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1),
                                               at(x + 1, z)});
    return g;
}

// The neighbour search as it was first written: every new edge looks through all before it.
void searchNeighbours(const std::vector<uint16_t>& indices, std::vector<ShadowEdge>& edges) {
    edges.clear();
    for (size_t f = 0; f < indices.size() / 3; ++f)
        for (int k = 0; k < 3; ++k) {
            ShadowEdge e{int32_t(edges.size()), indices[3 * f + k], indices[3 * f + (k + 1) % 3], -1, 0};
            for (ShadowEdge& earlier : edges)
                if ((earlier.From == e.From && earlier.To == e.To) || (earlier.From == e.To && earlier.To == e.From)) {
                    e.Neighbour = earlier.EdgeIndex;
                    earlier.Neighbour = e.EdgeIndex;
                    break;
                }
            edges.push_back(e);
        }
}

void BM_ShadowEdgesHashed(benchmark::State& state) {
    Grid g = grid(int(state.range(0)));
    ShadowVolume_Create(0);
    ShadowVolume_InitShadowFromPointers(0, g.Points.data(), sizeof(D3DXVECTOR3), int32_t(g.Points.size()),
                                        g.Indices.data(), int32_t(g.Indices.size()), 0);
    for (auto _ : state)
        qx::BuildShadowEdges(qx::TheShadowVolumes.Records[0]);
    state.counters["triangles"] = double(g.Indices.size() / 3);
    state.SetComplexityN(int64_t(g.Indices.size() / 3));
    ShadowVolume_FreeAll();
}
// 100 x 100 quads is the 20,000-triangle mesh.
BENCHMARK(BM_ShadowEdgesHashed)->Arg(10)->Arg(20)->Arg(40)->Arg(100)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

void BM_ShadowEdgesSearched(benchmark::State& state) {
    Grid g = grid(int(state.range(0)));
    std::vector<ShadowEdge> edges;
    for (auto _ : state) {
        searchNeighbours(g.Indices, edges);
        benchmark::DoNotOptimize(edges.data());
    }
    state.counters["triangles"] = double(g.Indices.size() / 3);
    state.SetComplexityN(int64_t(g.Indices.size() / 3));
}
BENCHMARK(BM_ShadowEdgesSearched)->Arg(10)->Arg(20)->Arg(40)->Complexity(benchmark::oNSquared)->Unit(benchmark::kMicrosecond);

} // namespace
