// One OpenGL compatibility-profile context per device, on EGL's surfaceless platform: no window
// system is needed, every drawable is a framebuffer object.
#pragma once

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

namespace d3d8gl {

class GLContext {
public:
    // Null when EGL or the compatibility profile is not available.
    static GLContext* Create();
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes this context current unless it already is. Other code on the thread (a second
    // window, another library, a tool of the caller) may have made its own current since the
    // layer's last call, so every entry point that touches GL asks first.
    void MakeCurrent();

private:
    GLContext(EGLDisplay display, EGLContext context, GLsync marker)
        : display_(display), context_(context), marker_(marker) {}
    EGLDisplay display_;
    EGLContext context_;
    // A fence known only to this context, which shares its objects with no other: GL answers
    // whether it is current far more cheaply than EGL, whose every call asks the system for the
    // process id (to notice a fork).
    GLsync marker_;
};

// True when a context can be made on this machine (checked once).
bool GLAvailable();

// The ARB vertex program entry points, which the GL library does not export by name.
struct ArbProgramFunctions {
    void (*gen)(int count, unsigned* programs) = nullptr;
    void (*del)(int count, const unsigned* programs) = nullptr;
    void (*bind)(unsigned target, unsigned program) = nullptr;
    void (*string)(unsigned target, unsigned format, int length, const void* text) = nullptr;
    void (*env4fv)(unsigned target, unsigned index, const float* params) = nullptr;
    void (*local4f)(unsigned target, unsigned index, float x, float y, float z, float w) = nullptr;
    bool Complete() const { return gen && del && bind && string && env4fv && local4f; }
};
const ArbProgramFunctions& ArbPrograms();

} // namespace d3d8gl
