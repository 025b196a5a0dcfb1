// A GL context of the caller's own, current on the thread while the device's calls run: what a
// second window, another library or a tool of the caller leaves current between those calls.
// It is current again after each call, with its state, its pixels and its objects as it left
// them. Needs EGL and OpenGL.
#pragma once

// The prototypes of GL past 1.1 come with glext.h only when asked for before its first include.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace torvane::test {

// The kinds of context a caller may have current; None is no context at all.
enum class Caller {
    None,
    OwnObjects,
    SharedObjects,
    CoreProfile,
    OpenGLES,
    Pbuffer,
    DebugCallback,
    PendingError
};

inline const char* CallerName(Caller caller) {
    static const char* const names[] = {"None",     "OwnObjects", "SharedObjects", "CoreProfile",
                                        "OpenGLES", "Pbuffer",    "DebugCallback", "PendingError"};
    return names[int(caller)];
}

inline void PrintTo(Caller caller, std::ostream* os) {
    *os << CallerName(caller);
}

inline const std::vector<Caller>& EveryCaller() {
    static const std::vector<Caller> all = {
        Caller::None,     Caller::OwnObjects, Caller::SharedObjects, Caller::CoreProfile,
        Caller::OpenGLES, Caller::Pbuffer,    Caller::DebugCallback, Caller::PendingError};
    return all;
}

inline EGLDisplay SurfacelessDisplay() {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    eglInitialize(display, nullptr, nullptr);
    return display;
}

// What a caller's context holds of its own: the colour it cleared its framebuffer to and its
// viewport.
constexpr float kCallersClear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr GLint kCallersViewport[4] = {1, 2, 5, 6};

// Names past a caller's own that are looked at for objects it did not make.
constexpr GLuint kNamesLookedAt = 64;

// The current context's clear colour, viewport and pixels are still the caller's.
inline void ExpectCallersDrawing() {
    float clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(clear[i], kCallersClear[i]);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(viewport[i], kCallersViewport[i]);
    uint8_t pixel[4] = {};
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 64, 2);
    EXPECT_NEAR(pixel[1], 128, 2);
    EXPECT_NEAR(pixel[2], 191, 2);
}

// The objects in the current context's names that it did not make, such as "buffer 2"; its own
// are the names given (0 for none).
inline std::string ObjectsBesides(GLuint buffer, GLuint texture, GLuint framebuffer,
                                  GLuint renderbuffer) {
    struct Kind {
        const char* name;
        GLboolean (*is)(GLuint);
        GLuint own;
    };
    const Kind kinds[] = {{"buffer", glIsBuffer, buffer},
                          {"texture", glIsTexture, texture},
                          {"framebuffer", glIsFramebuffer, framebuffer},
                          {"renderbuffer", glIsRenderbuffer, renderbuffer},
                          {"sampler", glIsSampler, 0}};
    std::string found;
    for (const Kind& kind : kinds)
        for (GLuint name = 1; name <= kNamesLookedAt; ++name)
            if (name != kind.own && kind.is(name))
                found +=
                    std::string(found.empty() ? "" : ", ") + kind.name + " " + std::to_string(name);
    return found;
}

namespace callercontext {

inline void GLAPIENTRY CountMessage(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar*,
                                    const void* count) {
    ++*static_cast<int*>(const_cast<void*>(count));
}

} // namespace callercontext

// Whether a caller's context stays current once made, or the context current before (a
// device's) is current again: a caller makes its own beside the device's and lets the device's
// calls go on first.
enum class Afterwards { Current, AsBefore };

// A context with an 8 x 8 framebuffer (a pbuffer for that kind, else a framebuffer object)
// cleared to its own colour, a viewport and blending of its own, and a buffer and a texture of
// its own bound; it shares objects with the given context, if any. Of kind None it makes no
// context and makes none current.
class CallerContext {
public:
    explicit CallerContext(Caller kind, EGLContext shareWith = EGL_NO_CONTEXT,
                           Afterwards afterwards = Afterwards::Current)
        : kind_(kind) {
        display_ = SurfacelessDisplay();
        const EGLContext before = eglGetCurrentContext();
        if (kind == Caller::None) {
            MakeCurrent();
            return;
        }
        const EGLenum callersApi = eglQueryAPI();
        eglBindAPI(kind == Caller::OpenGLES ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
        EGLConfig config = EGL_NO_CONFIG_KHR;
        if (kind == Caller::Pbuffer) {
            const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT,   EGL_RED_SIZE,    8,
                                     EGL_NONE};
            const EGLint size[] = {EGL_WIDTH, 8, EGL_HEIGHT, 8, EGL_NONE};
            EGLint count = 0;
            if (!eglChooseConfig(display_, wanted, &config, 1, &count) || count == 0)
                return;
            surface_ = eglCreatePbufferSurface(display_, config, size);
        }
        context_ = eglCreateContext(display_, config, shareWith, Attributes(kind).data());
        eglBindAPI(callersApi);
        if (context_ == EGL_NO_CONTEXT)
            return;
        MakeCurrent();
        if (kind != Caller::Pbuffer) {
            glGenFramebuffers(1, &framebuffer_);
            glGenRenderbuffers(1, &colour_);
            glBindRenderbuffer(GL_RENDERBUFFER, colour_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      colour_);
        }
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
        glActiveTexture(GL_TEXTURE1);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glClearColor(kCallersClear[0], kCallersClear[1], kCallersClear[2], kCallersClear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(kCallersViewport[0], kCallersViewport[1], kCallersViewport[2],
                   kCallersViewport[3]);
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        if (kind == Caller::DebugCallback) {
            glEnable(GL_DEBUG_OUTPUT);
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
            glDebugMessageCallback(callercontext::CountMessage, &messages_);
        }
        if (kind == Caller::PendingError)
            glEnable(0xFFFF); // an error left for the caller to read later
        if (afterwards == Afterwards::AsBefore)
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, before);
    }

    ~CallerContext() {
        if (context_ == EGL_NO_CONTEXT)
            return;
        MakeCurrent();
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &colour_);
        glDeleteBuffers(1, &buffer_);
        glDeleteTextures(1, &texture_);
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        if (surface_ != EGL_NO_SURFACE)
            eglDestroySurface(display_, surface_);
    }

    CallerContext(const CallerContext&) = delete;
    CallerContext& operator=(const CallerContext&) = delete;

    Caller Kind() const { return kind_; }
    bool Made() const { return kind_ == Caller::None || context_ != EGL_NO_CONTEXT; }
    EGLContext Context() const { return context_; }
    // For None: no context at all current, as after eglReleaseThread.
    void MakeCurrent() {
        if (kind_ == Caller::None)
            eglReleaseThread();
        else
            eglMakeCurrent(display_, surface_, surface_, context_);
    }

    // Current again with its surfaces, its framebuffer, buffer and texture still bound, its
    // viewport, blending, clear colour and pixels as it left them, an error it left still
    // pending, its debug callback as it set it and told of nothing, and no objects in its names
    // but its own. Of kind None: nothing to look at, the thread is the device's now.
    void ExpectUntouched() {
        if (kind_ == Caller::None)
            return;
        ASSERT_EQ(eglGetCurrentContext(), context_);
        EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), surface_);
        EXPECT_EQ(eglGetCurrentSurface(EGL_READ), surface_);
        if (kind_ == Caller::PendingError) {
            EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
            glEnable(0xFFFF); // pending again for the next look
        }
        if (kind_ == Caller::DebugCallback) {
            void* callback = nullptr;
            void* parameter = nullptr;
            glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &callback);
            glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &parameter);
            EXPECT_EQ(callback, reinterpret_cast<void*>(callercontext::CountMessage));
            EXPECT_EQ(parameter, &messages_);
            EXPECT_EQ(messages_, 0);
        }
        ExpectBinding(GL_DRAW_FRAMEBUFFER_BINDING, framebuffer_, "framebuffer");
        ExpectBinding(GL_ARRAY_BUFFER_BINDING, buffer_, "array buffer");
        ExpectBinding(GL_ACTIVE_TEXTURE, GL_TEXTURE1, "active texture unit");
        ExpectBinding(GL_TEXTURE_BINDING_2D, texture_, "texture");
        ExpectCallersDrawing();
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &source);
        glGetIntegerv(GL_BLEND_DST_RGB, &destination);
        EXPECT_EQ(source, GL_DST_COLOR);
        EXPECT_EQ(destination, GL_ZERO);
        // A context that shares objects with the device's sees the device's under its names.
        if (kind_ != Caller::SharedObjects) {
            EXPECT_EQ(ObjectsBesides(buffer_, texture_, framebuffer_, colour_), "");
        }
    }

private:
    static std::vector<EGLint> Attributes(Caller kind) {
        switch (kind) {
        case Caller::OpenGLES:
            return {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
        case Caller::CoreProfile:
            return {EGL_CONTEXT_MAJOR_VERSION,
                    3,
                    EGL_CONTEXT_MINOR_VERSION,
                    3,
                    EGL_CONTEXT_OPENGL_PROFILE_MASK,
                    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                    EGL_NONE};
        default:
            return {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                    EGL_NONE};
        }
    }

    static void ExpectBinding(GLenum binding, GLuint expected, const char* what) {
        GLint bound = 0;
        glGetIntegerv(binding, &bound);
        EXPECT_EQ(GLuint(bound), expected) << what;
    }

    Caller kind_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    GLuint buffer_ = 0;
    GLuint texture_ = 0;
    int messages_ = 0;
};

} // namespace torvane::test
