#pragma once

// The 3D engine core's vector: three single-precision numbers in the order x, y, z.

namespace torvane {

struct EngineVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend bool operator==(const EngineVector&, const EngineVector&) = default;
};

} // namespace torvane
