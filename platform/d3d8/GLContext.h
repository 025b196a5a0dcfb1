// One OpenGL compatibility-profile context per device, on EGL's surfaceless platform: no window
// system is needed, every drawable is a framebuffer object.
#pragma once

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cassert>
#include <optional>

namespace d3d8gl {

class GLContext {
public:
    // Null when EGL or the compatibility profile is not available, or when the new context
    // cannot be made current (another API's context is current on the thread). Leaves the new
    // context current and the thread's bound EGL API as it found it.
    static GLContext* Create();
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Whether this very context is current on the thread; a context that shares its objects
    // is another one.
    bool IsCurrent() const;
    // False when EGL refuses, as it does while another API's context (GLX) is current.
    bool MakeCurrent() const;
    // Whether work left queued in this context goes to the GPU when another context is made
    // current (EGL's default), or stays queued until this context flushes it.
    bool FlushesOnRelease() const { return flushesOnRelease_; }
    // Whether the current context (asked while it is) shares objects with this one.
    bool SharesWithCurrent() const;
    // Whether the layer's work must be flushed before it hands the thread on: so while it last
    // took the thread over from no context at all. Its context then stays current after the
    // calls, and whoever makes a context current next may share objects with it, yet leaving it
    // does not flush.
    bool LeftForAnyone() const { return leftForAnyone_; }
    void SetLeftForAnyone(bool left) { leftForAnyone_ = left; }

private:
    GLContext(EGLDisplay display, EGLContext context, bool flushesOnRelease)
        : display_(display), context_(context), flushesOnRelease_(flushesOnRelease) {}
    EGLDisplay display_;
    EGLContext context_;
    bool flushesOnRelease_;
    bool leftForAnyone_ = false;
    // The context's debug-callback parameter points at this object: that state belongs to one
    // context alone, and GL reads it back far more cheaply than EGL answers which context is
    // current (EGL asks the system for the process id on every call, to notice a fork).
    bool stamped_ = false;
};

// The caller's context current on the thread when this was made, made current again when it
// ends (nothing is done when none was current, or a device's).
class CallersContext {
public:
    CallersContext();
    ~CallersContext();
    CallersContext(const CallersContext&) = delete;
    CallersContext& operator=(const CallersContext&) = delete;

    bool Held() const { return context_ != EGL_NO_CONTEXT; }
    // Whether no context at all was current (rather than a caller's or a device's).
    bool FoundNone() const { return foundNone_; }

private:
    EGLContext context_;
    bool foundNone_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface draw_ = EGL_NO_SURFACE, read_ = EGL_NO_SURFACE;
};

// Proof that the layer's context is current, handed out only by a ContextUse that made it so:
// every helper that makes GL calls takes one, so a GL call outside a ContextUse does not compile.
// It cannot be copied, so it lives no longer than its ContextUse.
class InContext {
public:
    InContext(const InContext&) = delete;
    InContext& operator=(const InContext&) = delete;

private:
    friend class ContextUse;
    InContext() = default;
};

// While it lives and is true, the layer's context is current. Other code on the thread (a second
// window, another library, a tool of the caller) may have made its own current since the layer's
// last call: the layer takes over for the call and hands the caller's context back at the end,
// so neither draws into the other's state. Taking over costs no flush of the layer's work; a
// caller whose context shares objects with the layer's gets it flushed before it is handed back,
// so it sees what the call wrote. Taken over from no context, the layer's stays current after the
// call; until a caller's context is found current again, calls made outside a scene flush at
// their end and the device's EndScene flushes the scene, so a caller that then makes a sharing
// context current sees all of it, while the draws of a scene go together. A program that never
// lets go of the layer's context (the game) pays none of these flushes. False, with a line
// reported, when the layer's context cannot be made current: the call must then make no GL call,
// which would land in another API's context.
class ContextUse {
public:
    ContextUse(GLContext& gl, const char* call, bool inScene) : gl_(gl) {
        if (gl.IsCurrent()) {
            flushAtEnd_ = gl.LeftForAnyone() && !inScene;
            return;
        }
        callers_.emplace();
        if (!gl.FlushesOnRelease()) {
            if (callers_->Held())
                gl.SetLeftForAnyone(false);
            else if (callers_->FoundNone())
                gl.SetLeftForAnyone(true);
            flushAtEnd_ =
                callers_->Held() ? gl.SharesWithCurrent() : gl.LeftForAnyone() && !inScene;
        }
        if (!gl.MakeCurrent())
            Refuse(call);
    }
    ~ContextUse() {
        if (flushAtEnd_ && !refused_)
            glFlush();
    }
    ContextUse(const ContextUse&) = delete;
    ContextUse& operator=(const ContextUse&) = delete;

    explicit operator bool() const { return !refused_; }
    // For the helpers the call hands its GL work to; only once the use is known not refused.
    const InContext& In() const {
        assert(!refused_ && gl_.IsCurrent());
        return in_;
    }

private:
    void Refuse(const char* call);

    GLContext& gl_;
    std::optional<CallersContext> callers_;
    bool flushAtEnd_ = false;
    bool refused_ = false;
    InContext in_;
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
