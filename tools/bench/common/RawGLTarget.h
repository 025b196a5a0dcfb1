// A surfaceless EGL context of its own with one framebuffer (colour and depth-stencil), to measure
// plain OpenGL next to the layer in the same process. Colour is an RGBA8 texture, the storage the
// layer gives its targets, which reads back fastest as BGRA.
#pragma once

#include <EGL/egl.h>
#include <GL/gl.h>

namespace bench {

class RawGLTarget {
public:
    RawGLTarget(int width, int height);
    ~RawGLTarget();
    RawGLTarget(const RawGLTarget&) = delete;
    RawGLTarget& operator=(const RawGLTarget&) = delete;

    bool Ready() const { return ready_; }
    // Makes the context current with the framebuffer bound, remembering what was current;
    // Leave gives that back.
    void Enter();
    void Leave();

private:
    int width_;
    int height_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    GLuint depth_ = 0;
    bool ready_ = false;
    EGLDisplay previousDisplay_ = EGL_NO_DISPLAY;
    EGLContext previousContext_ = EGL_NO_CONTEXT;
    EGLSurface previousDraw_ = EGL_NO_SURFACE;
    EGLSurface previousRead_ = EGL_NO_SURFACE;
};

// A 64 x 64 checker texture (white and blue squares of 8 texels) in the current context,
// linearly filtered: what the raw OpenGL scenes draw with.
GLuint CheckerTexture();

// Starts a frame of the raw scenes: cleared, depth-tested, the left-handed view down +z
// (model-view left as that flip), one white point light at the eye, the texture
// modulating a white lit material.
void BeginLitTexturedFrame(GLuint texture);

// Points the vertex, normal and texture arrays at interleaved vertices of 8 floats
// (position, normal, texture coordinates).
void SetLitTexturedArrays(const float* vertices);

} // namespace bench
