#include "RawGLCubes.h"

#include "RawGLTarget.h"

#include <GL/gl.h>

#include <cstddef>

void cubePosition(int i, float& x, float& y, float& z) {
    x = float(i % 16) * 2.5f - 19;
    y = float(i / 16) * 2.5f - 18;
    z = 40;
}

struct RawGLCubes::State {
    bench::RawGLTarget target{kCubeSceneSize, kCubeSceneSize};
    GLuint texture = 0;
    std::vector<float> vertices; // x y z nx ny nz u v
    std::vector<uint16_t> indices;
};

RawGLCubes::RawGLCubes() : state_(new State) {
    if (!state_->target.Ready())
        return;
    state_->target.Enter();
    state_->texture = bench::CheckerTexture();
    // Six faces of four vertices each, as the .x cube of the other benchmark.
    const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (int f = 0; f < 6; ++f) {
        for (int c = 0; c < 4; ++c) {
            float a = (c == 1 || c == 2) ? 1.0f : -1.0f, b = c >= 2 ? 1.0f : -1.0f;
            float p[3];
            int axis = f / 2, s = f % 2 ? 1 : -1;
            p[axis] = float(s);
            p[(axis + 1) % 3] = a;
            p[(axis + 2) % 3] = b;
            state_->vertices.insert(state_->vertices.end(),
                                    {p[0], p[1], p[2], n[f][0], n[f][1], n[f][2], (a + 1) / 2, (b + 1) / 2});
        }
        uint16_t base = uint16_t(f * 4);
        state_->indices.insert(state_->indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2),
                                                       base, uint16_t(base + 2), uint16_t(base + 3)});
    }
    ready_ = true;
    state_->target.Leave();
}

RawGLCubes::~RawGLCubes() {
    delete state_;
}

void RawGLCubes::drawFrame(std::vector<uint32_t>& pixels) {
    state_->target.Enter();
    bench::BeginLitTexturedFrame(state_->texture);
    glEnable(GL_BLEND); // the library draws X entities alpha-blended
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    bench::SetLitTexturedArrays(state_->vertices.data());
    const GLfloat white[] = {1, 1, 1, 1};
    for (int i = 0; i < kCubeCount; ++i) {
        float x, y, z;
        cubePosition(i, x, y, z);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white); // a material per entity, as the library sets
        glLoadIdentity();
        glScalef(1, 1, -1);
        glTranslatef(x, y, z);
        glDrawElements(GL_TRIANGLES, GLsizei(state_->indices.size()), GL_UNSIGNED_SHORT,
                       state_->indices.data());
    }
    pixels.resize(size_t(kCubeSceneSize) * kCubeSceneSize);
    glReadPixels(0, 0, kCubeSceneSize, kCubeSceneSize, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    state_->target.Leave();
}
