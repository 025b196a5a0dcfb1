#include "GLContext.h"

#include "LayerMessages.h"

#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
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

// The thread's bound EGL API, bound again when this ends: a caller of OpenGL ES makes its next
// context with the API it chose.
class BoundApi {
public:
    BoundApi() : api_(eglQueryAPI()) {}
    ~BoundApi() { eglBindAPI(api_); }
    BoundApi(const BoundApi&) = delete;
    BoundApi& operator=(const BoundApi&) = delete;

private:
    EGLenum api_;
};

bool FlushControlOffered(EGLDisplay display) {
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    return extensions && std::strstr(extensions, "EGL_KHR_context_flush_control");
}

// A compatibility-profile context on the surfaceless display, with the OpenGL API bound. The
// lent one shares the kept one's objects and queues on when it is left.
EGLContext NewContext(EGLDisplay display, EGLContext kept = EGL_NO_CONTEXT) {
    if (!eglBindAPI(EGL_OPENGL_API))
        return EGL_NO_CONTEXT;
    EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                           3,
                           EGL_CONTEXT_MINOR_VERSION,
                           2,
                           EGL_CONTEXT_OPENGL_PROFILE_MASK,
                           EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                           EGL_CONTEXT_RELEASE_BEHAVIOR_KHR,
                           EGL_CONTEXT_RELEASE_BEHAVIOR_NONE_KHR,
                           EGL_NONE};
    if (kept == EGL_NO_CONTEXT)
        attributes[6] = EGL_NONE;
    return eglCreateContext(display, EGL_NO_CONFIG_KHR, kept, attributes);
}

void ReportCannotMakeCurrent(const char* call) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "D3D8 LAYER : %s : refused, the device's OpenGL context can't be made current on "
                  "this thread (EGL error 0x%04X; is another API's context, such as GLX's, "
                  "current?)",
                  call, unsigned(eglGetError()));
    ReportLayerMessage(line);
}

} // namespace

GLContext* GLContext::Create() {
    const BoundApi callersApi;
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    EGLContext kept = NewContext(display);
    if (kept == EGL_NO_CONTEXT)
        return nullptr;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, kept)) {
        ReportCannotMakeCurrent("CreateDevice");
        eglDestroyContext(display, kept);
        return nullptr;
    }
    // Owned at once: running out of memory (the caller answers that) leaves no context behind.
    std::unique_ptr<GLContext> created;
    try {
        created.reset(new GLContext(display, kept, FlushControlOffered(display)));
    } catch (const std::bad_alloc&) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, kept);
        throw;
    }
    TheLayersContexts().Add(kept);
    glDebugMessageCallback(IgnoreDebugMessage, created->Stamp(Side::Kept));
    void* stamp = nullptr;
    glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &stamp);
    created->stamped_ = stamp == created->Stamp(Side::Kept);
    return created.release();
}

GLContext::~GLContext() {
    if (IsCurrent())
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    for (EGLContext context : {kept_, lent_}) {
        if (context == EGL_NO_CONTEXT)
            continue;
        eglDestroyContext(display_, context);
        TheLayersContexts().Remove(context);
    }
}

std::optional<GLContext::Side> GLContext::CurrentSide() const {
    if (!stamped_) {
        EGLContext current = eglGetCurrentContext();
        if (current == kept_)
            return Side::Kept;
        if (current != EGL_NO_CONTEXT && current == lent_)
            return Side::Lent;
        return std::nullopt;
    }
    void* stamp = nullptr; // stays null when no context is current
    glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &stamp);
    if (stamp == Stamp(Side::Kept))
        return Side::Kept;
    if (stamp == Stamp(Side::Lent))
        return Side::Lent;
    return std::nullopt;
}

bool GLContext::CanLend() {
    if (lent_ != EGL_NO_CONTEXT || !offersLent_)
        return offersLent_;
    const BoundApi callersApi;
    EGLContext lent = NewContext(display_, kept_);
    if (lent == EGL_NO_CONTEXT) {
        offersLent_ = false;
        return false;
    }
    try {
        TheLayersContexts().Add(lent);
    } catch (const std::bad_alloc&) { // asked again by the next call
        eglDestroyContext(display_, lent);
        throw;
    }
    lent_ = lent;
    return true;
}

bool GLContext::MakeCurrent(Side side) {
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE,
                        side == Side::Lent ? lent_ : kept_))
        return false;
    if (side == Side::Lent && !lentStamped_) {
        glDebugMessageCallback(IgnoreDebugMessage, Stamp(Side::Lent));
        void* stamp = nullptr;
        glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &stamp);
        stamped_ = stamped_ && stamp == Stamp(Side::Lent);
        lentStamped_ = true;
    }
    return true;
}

bool GLContext::Enter(Side side, bool current, const InContext& in) {
    // The kept context's work went out when a caller's context was made current; the lent one's
    // must go before the kept one draws on, into the same targets.
    if (side == Side::Kept && side_ == Side::Lent && lentWorkWaiting_) {
        if (!MakeCurrent(Side::Lent))
            return false;
        glFlush();
        lentWorkWaiting_ = false;
        current = false;
    }
    if (!current && !MakeCurrent(side))
        return false;
    if (side != side_) {
        side_ = side;
        keeper_->ContextChanged(in);
    }
    return true;
}

void ContextUse::Refuse(const char* call) {
    refused_ = true;
    ReportCannotMakeCurrent(call);
}

void ContextUse::RefusedTokenAsked() const {
    char line[256];
    std::snprintf(line, sizeof line,
                  "D3D8 LAYER : %s : the context token was asked of a refused call; ending the "
                  "process before a GL call lands in a context not the device's",
                  call_);
    ReportLayerMessage(line);
    std::abort();
}

// Every EGL call costs a system call (the dispatch library asks for the process id, to notice a
// fork), and this runs in every call made while a caller's context is current: nothing is asked
// that is known already.
CallersContext::CallersContext() : context_(eglGetCurrentContext()) {
    if (context_ == EGL_NO_CONTEXT || TheLayersContexts().Holds(context_)) {
        context_ = EGL_NO_CONTEXT;
        return;
    }
    display_ = eglGetCurrentDisplay();
    draw_ = eglGetCurrentSurface(EGL_DRAW);
    // A context is current with both surfaces or with none.
    read_ = draw_ == EGL_NO_SURFACE ? EGL_NO_SURFACE : eglGetCurrentSurface(EGL_READ);
}

CallersContext::~CallersContext() {
    if (context_ != EGL_NO_CONTEXT)
        eglMakeCurrent(display_, draw_, read_, context_);
}

namespace {

const ArbProgramFunctions& LoadArbPrograms() {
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

} // namespace

const ArbProgramFunctions& ArbPrograms(const InContext&) {
    return LoadArbPrograms();
}

bool ArbProgramsOffered() {
    return LoadArbPrograms().Complete();
}

// The probe makes nothing current: a context current on the thread (another API's, too) does not
// decide for good whether devices can be made.
bool GLAvailable() {
    static bool available = [] {
        const BoundApi callersApi;
        EGLDisplay display = SurfacelessDisplay();
        EGLContext probe = display == EGL_NO_DISPLAY ? EGL_NO_CONTEXT : NewContext(display);
        if (probe == EGL_NO_CONTEXT)
            return false;
        eglDestroyContext(display, probe);
        return true;
    }();
    return available;
}

} // namespace d3d8gl
