#include "Scene.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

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
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0, colour = 0, depth = 0, texture = 0;
    std::vector<SceneVertex> vertices;
    // What was current before, given back after every frame.
    EGLDisplay oldDisplay;
    EGLContext oldContext;
    EGLSurface oldDraw, oldRead;

    void enter() {
        oldDisplay = eglGetCurrentDisplay();
        oldContext = eglGetCurrentContext();
        oldDraw = eglGetCurrentSurface(EGL_DRAW);
        oldRead = eglGetCurrentSurface(EGL_READ);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }
    void leave() {
        if (oldContext != EGL_NO_CONTEXT)
            eglMakeCurrent(oldDisplay, oldDraw, oldRead, oldContext);
        else
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
};

RawGLScene::RawGLScene() : state_(new State) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return;
    state_->display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (!eglInitialize(state_->display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
        return;
    EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(state_->display, configAttributes, &config, 1, &count) || count < 1)
        return;
    state_->context = eglCreateContext(state_->display, config, EGL_NO_CONTEXT, nullptr);
    if (state_->context == EGL_NO_CONTEXT)
        return;
    state_->enter();
    glGenFramebuffers(1, &state_->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, state_->framebuffer);
    glGenRenderbuffers(1, &state_->colour);
    glBindRenderbuffer(GL_RENDERBUFFER, state_->colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSceneSize, kSceneSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              state_->colour);
    glGenRenderbuffers(1, &state_->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, state_->depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSceneSize, kSceneSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              state_->depth);

    std::vector<uint32_t> texels(64 * 64);
    for (int i = 0; i < 64 * 64; ++i)
        texels[size_t(i)] = ((i / 64 + i % 64) & 8) ? 0xFFFFFFFFu : 0xFF4080C0u;
    glGenTextures(1, &state_->texture);
    glBindTexture(GL_TEXTURE_2D, state_->texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    state_->vertices = sceneTriangles();
    ready_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    state_->leave();
}

RawGLScene::~RawGLScene() {
    if (state_->context != EGL_NO_CONTEXT)
        eglDestroyContext(state_->display, state_->context);
    delete state_;
}

void RawGLScene::drawFrame(std::vector<uint32_t>& pixels) {
    state_->enter();
    glBindFramebuffer(GL_FRAMEBUFFER, state_->framebuffer);
    glViewport(0, 0, kSceneSize, kSceneSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(1, 1, -1); // the scene is built for a left-handed view looking down +z
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHT0);
    const GLfloat position[] = {0, 0, 0, 1}, colour[] = {1, 1, 1, 1}, ambient[] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, state_->texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const SceneVertex* v = state_->vertices.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(SceneVertex), &v->x);
    glNormalPointer(GL_FLOAT, sizeof(SceneVertex), &v->nx);
    glTexCoordPointer(2, GL_FLOAT, sizeof(SceneVertex), &v->u);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(state_->vertices.size()));
    pixels.resize(size_t(kSceneSize) * kSceneSize);
    glReadPixels(0, 0, kSceneSize, kSceneSize, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    state_->leave();
}
