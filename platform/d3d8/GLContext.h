// A device's OpenGL compatibility-profile contexts, on EGL's surfaceless platform: no window
// system is needed, every drawable is a framebuffer object.
//
// The kept context is the one a call leaves current when it found no context current, another
// device's or its own: a program without a context of its own (the game) pays no switch. It
// flushes its work when it is left (EGL's default), so whoever makes a context current after the
// calls, one that shares the device's objects among them, finds the work gone out, and a program
// that never lets go of it pays no flush. Nothing tells the device that a context sharing its
// objects exists (the caller makes one from the kept context, found current after a call).
//
// A call made while a caller's context is current takes the thread over for the call only and
// hands it back at its end: where EGL offers EGL_KHR_context_flush_control it draws in a lent
// context instead, in the same share group, that queues on when it is left. A flush there would
// have llvmpipe draw each call's work as a scene of its own. Without the extension the kept
// context serves those calls too.
#pragma once

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cassert>
#include <optional>

namespace d3d8gl {

class InContext;

// The user of a GLContext keeps what it sent to GL, which belongs to one context: told when its
// work moves to the other context, with that context current.
class GLStateKeeper {
public:
    virtual void ContextChanged(const InContext& in) = 0;

protected:
    ~GLStateKeeper() = default;
};

class GLContext {
public:
    enum class Side { Kept, Lent };

    // Null when EGL or the compatibility profile is not available, or when the kept context
    // cannot be made current (another API's context is current on the thread). Leaves the kept
    // context current and the thread's bound EGL API as it found it.
    static GLContext* Create();
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    void SetKeeper(GLStateKeeper* keeper) { keeper_ = keeper; }
    // Which of the device's contexts is current on the thread, if one is; a context that shares
    // their objects is another one.
    std::optional<Side> CurrentSide() const;
    bool IsCurrent() const { return CurrentSide().has_value(); }
    // Whether calls made while a caller's context is current get the lent context (made when
    // first asked for).
    bool CanLend();
    // Makes the side's context current unless it is, first sending out work the lent context
    // left queued when the kept one takes over, and tells the keeper when the work moves to the
    // other side. False when EGL refuses, as it does while another API's context (GLX) is current.
    bool Enter(Side side, bool current, const InContext& in);
    // Whether the lent context holds work that a context sharing the device's objects would not
    // see yet. The kept context never does: leaving it flushes it.
    bool LentWorkWaiting() const { return lentWorkWaiting_; }
    void NoteLentWorkWaiting() { lentWorkWaiting_ = true; }
    // With one of the device's contexts current.
    void Flush() {
        glFlush();
        if (side_ == Side::Lent)
            lentWorkWaiting_ = false;
    }

private:
    GLContext(EGLDisplay display, EGLContext kept, bool offersLent)
        : display_(display), kept_(kept), offersLent_(offersLent) {}
    bool MakeCurrent(Side side);
    const void* Stamp(Side side) const { return &stamps_[side == Side::Lent]; }

    EGLDisplay display_;
    EGLContext kept_;
    EGLContext lent_ = EGL_NO_CONTEXT;
    bool offersLent_;
    bool lentStamped_ = false;
    Side side_ = Side::Kept; // where the device's work went last
    bool lentWorkWaiting_ = false;
    GLStateKeeper* keeper_ = nullptr;
    // Each context's debug-callback parameter points at its stamp: that state belongs to one
    // context alone, and GL reads it back far more cheaply than EGL answers which context is
    // current (EGL asks the system for the process id on every call, to notice a fork).
    char stamps_[2] = {};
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

private:
    EGLContext context_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface draw_ = EGL_NO_SURFACE, read_ = EGL_NO_SURFACE;
};

// Proof that one of the device's contexts is current, handed out only by a ContextUse that made
// it so: every helper that makes GL calls takes one, so a GL call outside a ContextUse does not
// compile. It cannot be copied, so it lives no longer than its ContextUse.
class InContext {
public:
    InContext(const InContext&) = delete;
    InContext& operator=(const InContext&) = delete;

private:
    friend class ContextUse;
    InContext() = default;
};

// While it lives and is true, one of the device's contexts is current. Other code on the thread
// (a second window, another library, a tool of the caller, another device) may have made its own
// current since the device's last call: found no context, another device's or the kept one, the
// call leaves the kept context current; found a caller's, it draws in the lent one and hands the
// caller's context back at the end, so neither draws into the other's state. The lent context's
// work is flushed at the end of each call made outside a scene and of each scene (the device's
// EndScene): the caller's context, or one made current later, may share the device's objects,
// and sees the work from then on. A scene's draws go together, whatever is current between
// them. False, with a line reported, when the device's context cannot be made current: the call
// must then make no GL call, which would land in another API's context.
class ContextUse {
public:
    ContextUse(GLContext& gl, const char* call, bool inScene) : gl_(gl), call_(call) {
        std::optional<GLContext::Side> current = gl.CurrentSide();
        if (current) {
            side_ = *current;
        } else {
            callers_.emplace();
            side_ =
                callers_->Held() && gl.CanLend() ? GLContext::Side::Lent : GLContext::Side::Kept;
        }
        flushAtEnd_ = side_ == GLContext::Side::Lent && !inScene;
        if (!gl.Enter(side_, current.has_value(), in_))
            Refuse(call);
    }
    ~ContextUse() {
        if (refused_ || side_ != GLContext::Side::Lent)
            return;
        if (flushAtEnd_)
            gl_.Flush();
        else
            gl_.NoteLentWorkWaiting();
    }
    ContextUse(const ContextUse&) = delete;
    ContextUse& operator=(const ContextUse&) = delete;

    explicit operator bool() const { return !refused_; }
    // For the helpers the call hands its GL work to, once the use is known not refused. A
    // refused use hands out no token in any build: asked for one, it ends the process with a
    // line, since the helper's GL calls would land in another API's context.
    const InContext& In() const {
        if (refused_)
            RefusedTokenAsked();
        assert(gl_.IsCurrent());
        return in_;
    }

private:
    void Refuse(const char* call);
    [[noreturn]] void RefusedTokenAsked() const;

    GLContext& gl_;
    InContext in_;
    std::optional<CallersContext> callers_;
    GLContext::Side side_ = GLContext::Side::Kept;
    bool flushAtEnd_ = false;
    bool refused_ = false;
    const char* call_;
};

// True when a context can be made on this machine (checked once).
bool GLAvailable();

// The ARB vertex program entry points, which the GL library does not export by name. They are
// GL calls like any other: handed out for the token only.
struct ArbProgramFunctions {
    void (*gen)(int count, unsigned* programs) = nullptr;
    void (*del)(int count, const unsigned* programs) = nullptr;
    void (*bind)(unsigned target, unsigned program) = nullptr;
    void (*string)(unsigned target, unsigned format, int length, const void* text) = nullptr;
    void (*env4fv)(unsigned target, unsigned index, const float* params) = nullptr;
    void (*local4f)(unsigned target, unsigned index, float x, float y, float z, float w) = nullptr;
    bool Complete() const { return gen && del && bind && string && env4fv && local4f; }
};
const ArbProgramFunctions& ArbPrograms(const InContext& in);
// Whether the GL library offers them all; asked before any context is needed.
bool ArbProgramsOffered();

} // namespace d3d8gl
