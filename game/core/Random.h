#pragma once

// The game's one random generator: uniform values 0 <= r < 1, seeded once per run.
// Where the game used to reseed from the clock before drawing, it now simply draws
// on: reseeding from a coarse clock made draws in the same tick repeat.

namespace torvane {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual float Next() = 0; // 0 <= r < 1
};

// Draws the next value of the game's generator.
float Rnd();

// Replaces the game's generator (nullptr: the built-in one); returns the one before.
RandomSource* SetRandomSource(RandomSource* source);

// For tests: puts a generator in place for one scope.
class ScopedRandomSource {
public:
    explicit ScopedRandomSource(RandomSource& source) : previous_(SetRandomSource(&source)) {}
    ~ScopedRandomSource() { SetRandomSource(previous_); }
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

private:
    RandomSource* previous_;
};

} // namespace torvane
