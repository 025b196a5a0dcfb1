/*
 * Serves random draws from a replaceable source, falling back on a built-in Mersenne Twister when
 * none is set. The built-in one is made and seeded at the first draw that needs it, so its
 * sequence runs on after a replacement is taken away again.
 */
#include "Random.h"

#include <chrono>
#include <random>

namespace torvane {

namespace {

class SeededRandom : public RandomSource {
public:
    SeededRandom() {
        std::random_device device;
        auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        // The clock count goes in as two halves beside the device's words, so the seed still
        // varies where the device repeats itself.
        std::seed_seq seed{device(), device(), static_cast<unsigned>(ticks),
                           static_cast<unsigned>(ticks >> 32)};
        engine_.seed(seed);
    }
    // 24 random bits: every value is exact in a float and stays below 1.
    float Next() override { return static_cast<float>(engine_() >> 8) * (1.0f / 16777216.0f); }

private:
    std::mt19937 engine_;
};

RandomSource& builtIn() {
    static SeededRandom random;
    return random;
}

RandomSource* current = nullptr;

} // namespace

float Rnd() {
    return (current ? *current : builtIn()).Next();
}

RandomSource* SetRandomSource(RandomSource* source) {
    RandomSource* previous = current;
    current = source;
    return previous;
}

} // namespace torvane
