#include "Scene.h"

#include "RawGLTarget.h"

#include <GL/gl.h>

#include <cmath>

std::vector<SceneVertex> sceneTriangles() {
    std::vector<SceneVertex> vertices;
    const int perRow = 71; // 71 x 71 quads, two triangles each, cut at 10,000
    const float step = 8.0f / perRow;
    for (int i = 0; i < kSceneTriangles; ++i) {
        int quad = i / 2, col = quad % perRow, row = quad / perRow;
        float x0 = -4 + col * step, y0 = -4 + row * step, x1 = x0 + step, y1 = y0 + step;
        float u0 = float(col) / perRow, v0 = float(row) / perRow, u1 = u0 + 1.0f / perRow,
              v1 = v0 + 1.0f / perRow;
        auto at = [&](float x, float y, float u, float v) {
            vertices.push_back({x, y, 5, 0, 0, -1, u, v});
        };
        if (i % 2 == 0) {
            at(x0, y0, u0, v1), at(x0, y1, u0, v0), at(x1, y1, u1, v0);
        } else {
            at(x0, y0, u0, v1), at(x1, y1, u1, v0), at(x1, y0, u1, v1);
        }
    }
    return vertices;
}

struct RawGLScene::State {
    bench::RawGLTarget target{kSceneSize, kSceneSize};
    GLuint texture = 0;
    std::vector<SceneVertex> vertices;
};

RawGLScene::RawGLScene() : state_(new State) {
    if (!state_->target.Ready())
        return;
    // Whatever was current before is given back after set-up and after every frame.
    state_->target.Enter();
    state_->texture = bench::CheckerTexture();
    state_->vertices = sceneTriangles();
    ready_ = true;
    state_->target.Leave();
}

RawGLScene::~RawGLScene() {
    delete state_;
}

void RawGLScene::drawFrame(std::vector<uint32_t>& pixels) {
    state_->target.Enter();
    bench::BeginLitTexturedFrame(state_->texture);
    bench::SetLitTexturedArrays(&state_->vertices.data()->x);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(state_->vertices.size()));
    pixels.resize(size_t(kSceneSize) * kSceneSize);
    glReadPixels(0, 0, kSceneSize, kSceneSize, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    state_->target.Leave();
}
