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

    // Makes this context current unless it already is. EGL is asked only on the first call
    // after Recheck: asking on every call cost more than many small draws themselves.
    void MakeCurrent();
    // Outside code (a toolkit's own GL context) may have switched contexts since: called where
    // control leaves the layer, at the start of a scene and after a frame is handed out.
    void Recheck() { checked_ = false; }

private:
    GLContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    EGLDisplay display_;
    EGLContext context_;
    bool checked_ = false;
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
