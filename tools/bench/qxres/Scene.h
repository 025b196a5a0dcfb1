#pragma once

// The benchmark scene: a grid of lit, textured triangles, the same for both renderers.
#include <cstdint>
#include <vector>

struct SceneVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

constexpr int kSceneSize = 256; // square target in pixels
constexpr int kSceneTriangles = 10000;

// 10,000 small triangles filling the view in front of the camera (z = 5), facing it.
std::vector<SceneVertex> sceneTriangles();

// Draws the scene with plain OpenGL fixed function (one light, one material, one texture)
// into its own framebuffer and reads the picture back; false when no context can be made.
class RawGLScene {
public:
    RawGLScene();
    ~RawGLScene();
    bool ready() const { return ready_; }
    void drawFrame(std::vector<uint32_t>& pixels);

private:
    struct State;
    State* state_ = nullptr;
    bool ready_ = false;
};
