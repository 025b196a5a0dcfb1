#pragma once

// The entity frame's raw OpenGL counterpart: the same lit, textured cube drawn 240 times,
// each with its own matrix, then the picture read back.
#include <cstdint>
#include <vector>

constexpr int kCubeSceneSize = 256;
constexpr int kCubeCount = 240;

// Cube i's position in the grid both renderers draw.
void cubePosition(int i, float& x, float& y, float& z);

class RawGLCubes {
public:
    RawGLCubes();
    ~RawGLCubes();
    bool ready() const { return ready_; }
    void drawFrame(std::vector<uint32_t>& pixels);

private:
    struct State;
    State* state_ = nullptr;
    bool ready_ = false;
};
