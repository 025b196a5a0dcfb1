#include "device/QxDevice.h"

#include "WindowedParameters.h"
#include "LayerWindow.h"
#include "RawGLTarget.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kWidth = 802;
constexpr int kHeight = 585;

// Whether the layer could be opened; the benchmark is skipped, with the reason, when not.
bool OpenLayer(benchmark::State& state, bench::LayerWindow& layer) {
    if (layer.Direct3D())
        return true;
    state.SkipWithError("no OpenGL context for the Direct3D-8-style layer");
    return false;
}

void EmptyFrameThroughExports(benchmark::State& state) {
    bench::LayerWindow layer(kWidth, kHeight);
    if (!OpenLayer(state, layer))
        return;
    D3DPRESENT_PARAMETERS parameters = torvane::test::WindowedParameters(layer.Window(), kWidth, kHeight);
    IDirect3DDevice8* device = nullptr;
    if (QXSystem_CreateDevice(0, D3DDEVTYPE_HAL, layer.Window(),
                              D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device,
                              &layer.Direct3D()) != D3D_OK) {
        state.SkipWithError("device creation failed");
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
}
// CPU time is the process's, llvmpipe's drawing threads included, here and for the raw frame.
BENCHMARK(EmptyFrameThroughExports)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same work without the library and the layer: a surfaceless EGL context, one frame
// buffer with colour and depth-stencil, cleared and read back.
void EmptyFrameRawOpenGL(benchmark::State& state) {
    bench::RawGLTarget target(kWidth, kHeight);
    if (!target.Ready()) {
        state.SkipWithError("no surfaceless OpenGL context");
        return;
    }
    target.Enter();
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    target.Leave();
}
BENCHMARK(EmptyFrameRawOpenGL)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
