// Other code on the thread (a second window, another library, a caller's tool) makes its own GL
// context current between the device's calls: the device draws on into its own frames, leaves
// the other context's state as it was and hands it back current. A context that shares objects
// with the device's is another context all the same; one of OpenGL ES or of the core profile,
// one drawing into a pbuffer, one with a debug callback or an error pending is left as it was.
#define GL_GLEXT_PROTOTYPES 1

#include "CSurface8.h"
#include "DeviceFixture.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The kinds of context a caller may have current.
enum class Caller {
    OwnObjects,
    SharedObjects,
    CoreProfile,
    OpenGLES,
    Pbuffer,
    DebugCallback,
    PendingError
};

const char* CallerName(Caller caller) {
    static const char* const names[] = {"OwnObjects", "SharedObjects", "CoreProfile", "OpenGLES",
                                        "Pbuffer",    "DebugCallback", "PendingError"};
    return names[int(caller)];
}

void PrintTo(Caller caller, std::ostream* os) {
    *os << CallerName(caller);
}

void GLAPIENTRY CountMessage(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar*,
                             const void* count) {
    ++*static_cast<int*>(const_cast<void*>(count));
}

// A context with an 8 x 8 framebuffer (a pbuffer for that kind, else a framebuffer object)
// cleared to its own colour, and a viewport and blending of its own; it shares objects with the
// given context, if any.
class ForeignContext {
public:
    static constexpr float kClear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    static constexpr GLint kViewport[4] = {1, 2, 5, 6};

    explicit ForeignContext(EGLContext shareWith = EGL_NO_CONTEXT, Caller kind = Caller::OwnObjects)
        : kind_(kind) {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        eglInitialize(display_, nullptr, nullptr);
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
        glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(kViewport[0], kViewport[1], kViewport[2], kViewport[3]);
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        if (kind == Caller::DebugCallback) {
            glEnable(GL_DEBUG_OUTPUT);
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
            glDebugMessageCallback(CountMessage, &messages_);
        }
        if (kind == Caller::PendingError)
            glEnable(0xFFFF); // an error left for the caller to read later
    }

    ~ForeignContext() {
        MakeCurrent();
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &colour_);
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        if (surface_ != EGL_NO_SURFACE)
            eglDestroySurface(display_, surface_);
    }

    bool Made() const { return context_ != EGL_NO_CONTEXT; }
    EGLContext Context() const { return context_; }
    void MakeCurrent() { eglMakeCurrent(display_, surface_, surface_, context_); }

    // Current again with its surfaces, its framebuffer still bound, its viewport, blending, clear
    // colour and pixels as it left them, an error it left still pending, its debug callback as it
    // set it and told of nothing.
    void ExpectUntouched() {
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
            EXPECT_EQ(callback, reinterpret_cast<void*>(CountMessage));
            EXPECT_EQ(parameter, &messages_);
            EXPECT_EQ(messages_, 0);
        }
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), framebuffer_);
        float clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(clear[i], kClear[i]);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(viewport[i], kViewport[i]);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &source);
        glGetIntegerv(GL_BLEND_DST_RGB, &destination);
        EXPECT_EQ(source, GL_DST_COLOR);
        EXPECT_EQ(destination, GL_ZERO);
        uint8_t pixel[4] = {};
        glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_NEAR(pixel[0], 64, 2);
        EXPECT_NEAR(pixel[1], 128, 2);
        EXPECT_NEAR(pixel[2], 191, 2);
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

    Caller kind_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    int messages_ = 0;
};

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

} // namespace

class ForeignContextTest : public DeviceTest, public ::testing::WithParamInterface<Caller> {
protected:
    // The device's context as any code on the thread can find it: current after one of the
    // device's calls when no other was.
    EGLContext DevicesContext() {
        eglReleaseThread();
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        return eglGetCurrentContext();
    }

    EGLContext ShareWith() {
        if (GetParam() != Caller::SharedObjects)
            return EGL_NO_CONTEXT;
        EGLContext devices = DevicesContext();
        EXPECT_NE(devices, EGL_NO_CONTEXT);
        return devices;
    }

    void DrawRect(float x1, float y1, float x2, float y2, D3DCOLOR color) {
        ScreenVertex quad[4] = {{x1, y1, 0.5f, 1.0f, color},
                                {x2, y1, 0.5f, 1.0f, color},
                                {x1, y2, 0.5f, 1.0f, color},
                                {x2, y2, 0.5f, 1.0f, color}};
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)),
                  D3D_OK);
    }

    // A green texture made while the other context is current.
    IDirect3DTexture8* GreenTexture() {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = 0xFF00FF00u;
        texture->UnlockRect(0);
        return texture;
    }
};

TEST_P(ForeignContextTest, FramesStayRightAndTheOtherContextUntouched) {
    ForeignContext foreign(ShareWith(), GetParam());
    ASSERT_TRUE(foreign.Made());
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

    // Right after the device was made: resources and the first frame.
    IDirect3DTexture8* green = GreenTexture();
    foreign.ExpectUntouched();
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        // The other context is made current between frames, and is current again after each
        // of the device's calls.
        foreign.MakeCurrent();
        ASSERT_EQ(
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0),
            D3D_OK);
        foreign.ExpectUntouched();
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        DrawRect(0, 0, 16, 16, 0xFFFF0000);
        foreign.ExpectUntouched();
        device->SetTexture(0, green);
        DrawRect(32, 0, 48, 16, 0xFFFFFFFF);
        device->SetTexture(0, nullptr);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        DrawRect(16, 32, 32, 48, 0x80FFFFFF);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        foreign.ExpectUntouched();
        ASSERT_EQ(device->EndScene(), D3D_OK);
        std::vector<uint32_t> picture = PresentFrame();
        EXPECT_TRUE(ColorNear(At(picture, 8, 8), 0xFF0000));
        EXPECT_TRUE(ColorNear(At(picture, 40, 8), 0x00FF00));
        EXPECT_TRUE(ColorNear(At(picture, 8, 40), 0x0000FF));
        EXPECT_TRUE(ColorNear(At(picture, 24, 40), 0x8080FF));
        foreign.ExpectUntouched();
    }
    green->Release();
    foreign.ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Contexts, ForeignContextTest,
                         ::testing::Values(Caller::OwnObjects, Caller::SharedObjects,
                                           Caller::CoreProfile, Caller::OpenGLES, Caller::Pbuffer,
                                           Caller::DebugCallback, Caller::PendingError),
                         [](const ::testing::TestParamInfo<Caller>& info) {
                             return std::string(CallerName(info.param));
                         });

// Two devices drawn in turn switch contexts once per turn: a device's context is not handed back
// after the other device's call, as a caller's context is.
TEST_F(DeviceTest, DevicesInTurnLeaveTheirOwnContextCurrent) {
    HWND otherWindow = d3d8gl::RegisterWindow(kWidth, kHeight);
    D3DPRESENT_PARAMETERS otherParams =
        torvane::test::WindowedParameters(otherWindow, kWidth, kHeight);
    IDirect3DDevice8* other = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, otherWindow,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &otherParams, &other),
              D3D_OK);
    auto clear = [](IDirect3DDevice8* d) {
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        return eglGetCurrentContext();
    };
    EGLContext first = clear(device);
    EGLContext second = clear(other);
    EXPECT_NE(second, first);
    EXPECT_EQ(clear(device), first);
    other->Release();
    d3d8gl::UnregisterWindow(otherWindow);
}

// A caller whose context shares objects with the device's sees what a call wrote into them once
// the call has returned: the device's queued drawing goes to work before the caller's context is
// current again.
TEST_F(ForeignContextTest, ASharingCallerSeesWhatACallDrew) {
    EGLContext devices = DevicesContext();
    ASSERT_NE(devices, EGL_NO_CONTEXT);
    ForeignContext foreign(devices, Caller::SharedObjects);
    ASSERT_TRUE(foreign.Made());
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8 *level = nullptr, *back = nullptr, *depth = nullptr;
    target->GetSurfaceLevel(0, &level);
    device->GetRenderTarget(&back);
    device->GetDepthStencilSurface(&depth);
    ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    DrawRect(0, 0, 4, 8, 0xFFFF0000);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    // Read in the caller's context, through a framebuffer of its own on the shared texture.
    ASSERT_EQ(eglGetCurrentContext(), foreign.Context());
    GLint callersFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &callersFramebuffer);
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_FRAMEBUFFER, reader);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           static_cast<d3d8gl::CSurface8*>(level)->GLTexture(), 0);
    uint8_t drawn[4] = {}, cleared[4] = {};
    glReadPixels(2, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, drawn);
    glReadPixels(6, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, cleared);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(callersFramebuffer));
    glDeleteFramebuffers(1, &reader);
    EXPECT_EQ(drawn[0], 255);
    EXPECT_EQ(drawn[2], 0);
    EXPECT_EQ(cleared[0], 0);
    EXPECT_EQ(cleared[2], 255);

    device->SetRenderTarget(back, depth);
    back->Release();
    if (depth)
        depth->Release();
    level->Release();
    target->Release();
    foreign.ExpectUntouched();
}

// Making a device hands the thread's bound EGL API back with the caller's context: a caller of
// OpenGL ES makes its next context with ES, whether its own was current or none was.
TEST_F(DeviceTest, MakingADeviceKeepsTheCallersBoundApi) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
    const EGLint es2[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE};
    for (bool esCurrent : {true, false}) {
        SCOPED_TRACE(esCurrent ? "an ES context current" : "no context current");
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
        EGLContext callers = EGL_NO_CONTEXT;
        if (esCurrent) {
            callers = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, es2);
            ASSERT_NE(callers, EGL_NO_CONTEXT);
            ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, callers));
        }
        IDirect3DDevice8* other = nullptr;
        D3DPRESENT_PARAMETERS otherParams = params;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &otherParams, &other),
                  D3D_OK);
        EXPECT_EQ(eglQueryAPI(), EGL_OPENGL_ES_API);
        if (esCurrent) {
            EXPECT_EQ(eglGetCurrentContext(), callers);
        }
        EGLContext next = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, es2);
        EGLint clientType = 0;
        eglQueryContext(display, next, EGL_CONTEXT_CLIENT_TYPE, &clientType);
        EXPECT_EQ(clientType, EGL_OPENGL_ES_API);
        eglDestroyContext(display, next);
        other->Release();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (callers != EGL_NO_CONTEXT)
            eglDestroyContext(display, callers);
    }
}
