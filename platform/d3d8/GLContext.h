// One OpenGL compatibility-profile context per device, on EGL's surfaceless platform: no window
// system is needed, every drawable is a framebuffer object.
#pragma once

#include <EGL/egl.h>

namespace d3d8gl {

class GLContext {
public:
    // Null when EGL or the compatibility profile is not available.
    static GLContext* Create();
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes this context current unless it already is.
    void MakeCurrent();

private:
    GLContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    EGLDisplay display_;
    EGLContext context_;
};

// True when a context can be made on this machine (checked once).
bool GLAvailable();

} // namespace d3d8gl
