// An empty frame at the game's view size: Clear and Present through the layer, against the same
// clear and read-back done with raw OpenGL in the same process.
#include "D3D8.h"
#include "WindowedParameters.h"
#include "LayerWindow.h"
#include "RawGLTarget.h"
#include "WindowRegistry.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kWidth = 802;
constexpr int kHeight = 585;

void LayerEmptyFrame(benchmark::State& state) {
    bench::LayerWindow layer(kWidth, kHeight);
    if (!layer.Direct3D()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    HWND window = layer.Window();
    uint64_t delivered = 0;
    d3d8gl::SetFrameSink(window, [&](HWND, const d3d8gl::FrameView& frame) {
        delivered += uint64_t(frame.pixels[0] != 0);
    });
    D3DPRESENT_PARAMETERS p = torvane::test::WindowedParameters(window, kWidth, kHeight);
    IDirect3DDevice8* device = nullptr;
    if (layer.Direct3D()->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                       &device) != D3D_OK) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF336699,
                      1.0f, 0);
        device->BeginScene();
        device->EndScene();
        device->Present(nullptr, nullptr, 0, nullptr);
    }
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(state.iterations());
    device->Release();
}

// Many small textured screen-space quads, as text and 2D panels are drawn: the cost per draw.
void LayerSmallDraws(benchmark::State& state) {
    bench::LayerWindow layer(kWidth, kHeight);
    if (!layer.Direct3D()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    HWND window = layer.Window();
    D3DPRESENT_PARAMETERS p = torvane::test::WindowedParameters(window, kWidth, kHeight);
    p.EnableAutoDepthStencil = FALSE; // 2D drawing, no depth test
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* texture = nullptr;
    if (layer.Direct3D()->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                       &device) != D3D_OK ||
        device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture) != D3D_OK) {
        state.SkipWithError("no device");
        return;
    }
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTexture(0, texture);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            float x = float(i % 40) * 20.0f, y = float(i / 40) * 20.0f;
            Vertex quad[4] = {{x, y, 0, 1, 0xFFFFFFFF, 0, 0},
                              {x + 16, y, 0, 1, 0xFFFFFFFF, 1, 0},
                              {x, y + 16, 0, 1, 0xFFFFFFFF, 0, 1},
                              {x + 16, y + 16, 0, 1, 0xFFFFFFFF, 1, 1}};
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 100);
    device->SetTexture(0, nullptr);
    texture->Release();
    device->Release();
}

void RawGLEmptyFrame(benchmark::State& state) {
    bench::RawGLTarget target(kWidth, kHeight);
    if (!target.Ready()) {
        state.SkipWithError("no surfaceless OpenGL context");
        return;
    }
    target.Enter();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClearDepth(1.0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    target.Leave();
}

} // namespace

BENCHMARK(LayerEmptyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RawGLEmptyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LayerSmallDraws)->Unit(benchmark::kMicrosecond)->UseRealTime();
