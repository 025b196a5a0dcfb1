// What the layer pays per call while a caller's context is current, without the layer: two bare
// contexts, the caller's current, and per iteration one draw in the other context between a
// switch to it and one back. The drawing context releases with a flush (EGL's default) or, where
// EGL_KHR_context_flush_control is offered, without one. The picture the draws left is checked.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

EGLDisplay Surfaceless() {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                                 EGL_DEFAULT_DISPLAY, nullptr)
                                            : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
        !eglBindAPI(EGL_OPENGL_API))
        return EGL_NO_DISPLAY;
    return display;
}

EGLContext Compatibility(EGLDisplay display, bool flushOnRelease) {
    std::vector<EGLint> attributes = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT};
    if (!flushOnRelease)
        attributes.insert(attributes.end(), {EGL_CONTEXT_RELEASE_BEHAVIOR_KHR,
                                             EGL_CONTEXT_RELEASE_BEHAVIOR_NONE_KHR});
    attributes.push_back(EGL_NONE);
    return eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes.data());
}

// Arg 1: the drawing context releases without a flush.
void BareSwitchPair(benchmark::State& state) {
    bool flushOnRelease = state.range(0) == 0;
    EGLDisplay display = Surfaceless();
    if (display == EGL_NO_DISPLAY ||
        (!flushOnRelease &&
         !std::strstr(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_context_flush_control"))) {
        state.SkipWithError("no surfaceless EGL with the release behaviour asked for");
        return;
    }
    EGLContext drawing = Compatibility(display, flushOnRelease);
    EGLContext callers = Compatibility(display, true);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, drawing);
    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, callers);
    for (auto _ : state) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, drawing);
        glBegin(GL_TRIANGLES);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(0, 1);
        glEnd();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, callers);
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, drawing);
    // The triangle (white) over the clear colour (blue): what the draws timed left.
    uint8_t middle[4] = {}, corner[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
    glReadPixels(1, 62, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    if (middle[0] != 255 || middle[1] != 255 || corner[0] != 0 || corner[2] != 255)
        state.SkipWithError("the draws timed left no triangle on the clear colour");
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, drawing);
    eglDestroyContext(display, callers);
}

} // namespace

// CPU time is the process's: a flush has llvmpipe's threads draw.
BENCHMARK(BareSwitchPair)
    ->ArgName("without_flush")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
