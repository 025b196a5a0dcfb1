#pragma once

// A load timed at n elements of a shape and at 10 n: a load that grows in a straight line with
// what the file holds takes about 10 times as long at 10 n, one that scans a list per element
// about 100 times. Both inputs are made before the timing starts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace bench {

// make(n) gives an input; load(input) loads it and tells whether the load did its work. The
// counters are each load's time and the ratio of the two.
template <class Make, class Load>
void GrowthRatio(benchmark::State& state, int64_t n, Make make, Load load) {
    const auto small = make(n), large = make(10 * n);
    double atN = 0, atTenN = 0;
    auto timed = [&](const auto& input, double& total) {
        const auto begun = std::chrono::steady_clock::now();
        const bool done = load(input);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
        return done;
    };
    // Untimed: the first loads pay for what all share (tables read once, the heap's growth and
    // its pages' first touch, which costs a virtual machine more than the load itself).
    double warmUp = 0;
    if (!timed(small, warmUp) || !timed(large, warmUp)) {
        state.SkipWithError("the load did not do its work");
        return;
    }
    for (auto _ : state)
        if (!timed(small, atN) || !timed(large, atTenN)) {
            state.SkipWithError("the load did not do its work");
            return;
        }
    state.counters["n"] = double(n);
    state.counters["ms_at_n"] = benchmark::Counter(atN, benchmark::Counter::kAvgIterations);
    state.counters["ms_at_10n"] = benchmark::Counter(atTenN, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = atTenN / atN;
}

} // namespace bench
