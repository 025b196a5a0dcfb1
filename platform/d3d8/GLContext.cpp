#include "GLContext.h"

#include <EGL/eglext.h>

#include <algorithm>
#include <mutex>
#include <type_traits>
#include <vector>

namespace d3d8gl {
namespace {

EGLDisplay SurfacelessDisplay() {
    static EGLDisplay display = [] {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return EGL_NO_DISPLAY;
        EGLDisplay d =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY)
            return EGL_NO_DISPLAY;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d, &major, &minor))
            return EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

// Every device's context. One of them found current was left so by the layer, not by a caller:
// it is not made current again after the call, or two devices drawn in turn would switch twice
// per call instead of once per turn.
class LayerContexts {
public:
    void Add(EGLContext context) {
        std::lock_guard lock(mutex_);
        contexts_.push_back(context);
    }
    void Remove(EGLContext context) {
        std::lock_guard lock(mutex_);
        contexts_.erase(std::remove(contexts_.begin(), contexts_.end(), context), contexts_.end());
    }
    bool Holds(EGLContext context) {
        std::lock_guard lock(mutex_);
        return std::find(contexts_.begin(), contexts_.end(), context) != contexts_.end();
    }

private:
    std::mutex mutex_;
    std::vector<EGLContext> contexts_;
};

LayerContexts& TheLayersContexts() {
    static auto* contexts = new LayerContexts; // outlives devices released at exit
    return *contexts;
}

// Debug output is off in the layer's context: the callback is installed for its parameter only.
void GLAPIENTRY IgnoreDebugMessage(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar*,
                                   const void*) {}

} // namespace

GLContext* GLContext::Create() {
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API))
        return nullptr;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 2,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        return nullptr;
    }
    TheLayersContexts().Add(context);
    auto* created = new GLContext(display, context);
    glDebugMessageCallback(IgnoreDebugMessage, created);
    void* stamp = nullptr;
    glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &stamp);
    created->stamped_ = stamp == created;
    return created;
}

GLContext::~GLContext() {
    if (eglGetCurrentContext() == context_)
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    TheLayersContexts().Remove(context_);
}

bool GLContext::IsCurrent() const {
    if (!stamped_)
        return eglGetCurrentContext() == context_;
    void* stamp = nullptr; // stays null when no context is current
    glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &stamp);
    return stamp == this;
}

void GLContext::MakeCurrent() const {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

CallersContext::CallersContext()
    : display_(eglGetCurrentDisplay()), draw_(eglGetCurrentSurface(EGL_DRAW)),
      read_(eglGetCurrentSurface(EGL_READ)), context_(eglGetCurrentContext()) {
    if (TheLayersContexts().Holds(context_))
        context_ = EGL_NO_CONTEXT;
}

CallersContext::~CallersContext() {
    if (context_ != EGL_NO_CONTEXT)
        eglMakeCurrent(display_, draw_, read_, context_);
}

const ArbProgramFunctions& ArbPrograms() {
    static ArbProgramFunctions functions = [] {
        ArbProgramFunctions f;
        auto load = [](auto& pointer, const char* name) {
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(
                eglGetProcAddress(name));
        };
        load(f.gen, "glGenProgramsARB");
        load(f.del, "glDeleteProgramsARB");
        load(f.bind, "glBindProgramARB");
        load(f.string, "glProgramStringARB");
        load(f.env4fv, "glProgramEnvParameter4fvARB");
        load(f.local4f, "glProgramLocalParameter4fARB");
        return f;
    }();
    return functions;
}

bool GLAvailable() {
    static bool available = [] {
        const CallersContext callers;
        GLContext* probe = GLContext::Create();
        delete probe;
        return probe != nullptr;
    }();
    return available;
}

} // namespace d3d8gl
