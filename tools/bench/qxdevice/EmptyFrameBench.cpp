#include "device/QxDevice.h"

#include "WindowRegistry.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kWidth = 802;
constexpr int kHeight = 585;

D3DPRESENT_PARAMETERS FrameParameters(HWND window) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = kWidth;
    parameters.BackBufferHeight = kHeight;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    return parameters;
}

void EmptyFrameThroughExports(benchmark::State& state) {
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d) {
        state.SkipWithError("no OpenGL context for the Direct3D-8-style layer");
        return;
    }
    HWND window = d3d8gl::RegisterWindow(kWidth, kHeight);
    D3DPRESENT_PARAMETERS parameters = FrameParameters(window);
    IDirect3DDevice8* device = nullptr;
    if (QXSystem_CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                              &parameters, &device, &direct3d) != D3D_OK) {
        state.SkipWithError("device creation failed");
        direct3d->Release();
        return;
    }
    Viewport_SetBackground(0, 0xFF336699);
    for (auto _ : state) {
        Viewport_Clear(0, 0);
        benchmark::DoNotOptimize(Viewport_Present(0, static_cast<HWND>(-1)));
    }
    ReleaseAll();
    device->Release();
    ShutDownDevice();
    direct3d->Release();
    d3d8gl::UnregisterWindow(window);
}
BENCHMARK(EmptyFrameThroughExports)->Unit(benchmark::kMicrosecond);

// The same frame on the Direct3D-8-style device without the library, to tell the library's
// share from the layer's.
void EmptyFrameThroughDevice(benchmark::State& state) {
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d) {
        state.SkipWithError("no OpenGL context for the Direct3D-8-style layer");
        return;
    }
    HWND window = d3d8gl::RegisterWindow(kWidth, kHeight);
    D3DPRESENT_PARAMETERS parameters = FrameParameters(window);
    IDirect3DDevice8* device = nullptr;
    if (direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                               &parameters, &device) != D3D_OK) {
        state.SkipWithError("device creation failed");
        direct3d->Release();
        return;
    }
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF336699,
                      1.0f, 0);
        device->BeginScene();
        device->EndScene();
        benchmark::DoNotOptimize(device->Present(nullptr, nullptr, 0, nullptr));
    }
    device->Release();
    direct3d->Release();
    d3d8gl::UnregisterWindow(window);
}
BENCHMARK(EmptyFrameThroughDevice)->Unit(benchmark::kMicrosecond);

// The same work without the library and the layer: a surfaceless EGL context, one frame
// buffer with colour and depth-stencil, cleared and read back.
class RawContext {
public:
    RawContext() {
        previousDisplay_ = eglGetCurrentDisplay();
        previousContext_ = eglGetCurrentContext();
        previousDraw_ = eglGetCurrentSurface(EGL_DRAW);
        previousRead_ = eglGetCurrentSurface(EGL_READ);
        display_ =
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr))
            return;
        eglBindAPI(EGL_OPENGL_API);
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        eglChooseConfig(display_, attributes, &config, 1, &count);
        context_ =
            eglCreateContext(display_, count ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        if (context_ == EGL_NO_CONTEXT ||
            !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return;
        auto genFramebuffers =
            reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eglGetProcAddress("glGenFramebuffers"));
        auto bindFramebuffer =
            reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
        auto genRenderbuffers =
            reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(eglGetProcAddress("glGenRenderbuffers"));
        auto bindRenderbuffer =
            reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(eglGetProcAddress("glBindRenderbuffer"));
        auto renderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(
            eglGetProcAddress("glRenderbufferStorage"));
        auto attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(
            eglGetProcAddress("glFramebufferRenderbuffer"));
        GLuint framebuffer = 0, buffers[2] = {0, 0};
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        genRenderbuffers(2, buffers);
        bindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        bindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        attach(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        glViewport(0, 0, kWidth, kHeight);
        ready_ = true;
    }
    ~RawContext() {
        if (context_ != EGL_NO_CONTEXT) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display_, context_);
        }
        if (previousContext_ != EGL_NO_CONTEXT)
            eglMakeCurrent(previousDisplay_, previousDraw_, previousRead_, previousContext_);
    }
    bool Ready() const { return ready_; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLDisplay previousDisplay_;
    EGLContext previousContext_;
    EGLSurface previousDraw_;
    EGLSurface previousRead_;
    bool ready_ = false;
};

void EmptyFrameRawOpenGL(benchmark::State& state) {
    RawContext context;
    if (!context.Ready()) {
        state.SkipWithError("no surfaceless OpenGL context");
        return;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(EmptyFrameRawOpenGL)->Unit(benchmark::kMicrosecond);

} // namespace
