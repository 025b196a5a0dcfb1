// A* across a 256 x 256 grid with scattered walls, corner to corner.
#include "world/PathFinding.h"

#include <benchmark/benchmark.h>

#include <vector>

static void AStarAcross256Grid(benchmark::State& state) {
    constexpr int32_t kSide = 256;
    std::vector<int32_t> costs(kSide * kSide, 1);
    // Walls fall on every 29th cell along a row, for example at (23, 1), where 161 + 13 = 174 = 6
    // * 29. Row 0 and column 0 stay open, and the goal (255, 255) is open too, as 5100 % 29 is 25.
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            if ((x * 7 + y * 13) % 29 == 0 && x > 0 && y > 0)
                costs[size_t(y) * kSide + x] = -1;
    AStar_Init(0, kSide, costs.data());
    std::vector<int32_t> xs(301), ys(301);
    for (auto _ : state)
        benchmark::DoNotOptimize(AStar_FindPath(0, 0, 0, kSide - 1, kSide - 1, xs.data(), ys.data()));
}
BENCHMARK(AStarAcross256Grid)->Unit(benchmark::kMillisecond);
