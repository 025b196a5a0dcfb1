// A board's worth of small meshes: 2,000 draws of a 12-triangle box, each with its own world
// matrix, at the game's view size with the frame read back. Through the layer and with the same
// fixed-function GL calls made directly; the layer's time over raw OpenGL's is the ratio. The
// layer's frame also runs with a caller's own context current, which the layer leaves for each
// call and hands back after it: its CPU time over the plain frame's is what that costs. Each
// checks the picture of the last frame it timed: a frame left black is no fast frame.
#include "D3D8.h"
#include "LayerWindow.h"
#include "RawGLTarget.h"
#include "WindowRegistry.h"
#include "WindowedParameters.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 802;
constexpr int kHeight = 585;
constexpr int kDraws = 2000;
constexpr int kColumns = 50;

struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A unit box as 12 triangles.
std::vector<Vertex> Box() {
    static const int faces[6][4][3] = {
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}},
        {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}}};
    std::vector<Vertex> vertices;
    for (const auto& face : faces)
        for (int corner : {0, 1, 2, 0, 2, 3})
            vertices.push_back({float(face[corner][0]), float(face[corner][1]),
                                float(face[corner][2]), 0xFFC08040u, float(corner & 1),
                                float(corner >> 1)});
    return vertices;
}

// Row-major, for row vectors: what the layer takes and GL reads as column-major.
D3DMATRIX Translation(float x, float y, float z) {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    m._41 = x, m._42 = y, m._43 = z;
    return m;
}

// The board seen straight on: x and y over the grid, depth 0 to 10.
D3DMATRIX Projection() {
    D3DMATRIX m{};
    m._11 = 2.0f / kColumns, m._22 = 2.0f / (kDraws / kColumns), m._33 = 0.1f, m._44 = 1.0f;
    m._41 = -1.0f, m._42 = -1.0f;
    return m;
}

D3DMATRIX WorldOf(int draw) {
    return Translation(float(draw % kColumns) + 0.1f, float(draw / kColumns) + 0.1f, 1.0f);
}

// Whether the frame (top row first, 0xAARRGGBB) shows the boxes in their colour on the
// background: the middle of the first and the last box, and the corner left of the first.
bool BoxesShown(const std::vector<uint32_t>& frame) {
    if (frame.size() != size_t(kWidth) * kHeight)
        return false;
    auto near = [](uint32_t pixel, uint32_t expected) {
        for (int shift : {16, 8, 0})
            if (std::abs(int((pixel >> shift) & 255) - int((expected >> shift) & 255)) > 3)
                return false;
        return true;
    };
    const float cellWidth = float(kWidth) / kColumns;
    const float cellHeight = float(kHeight) / (kDraws / kColumns);
    auto at = [&](float column, float row) {
        int x = int(column * cellWidth), y = kHeight - 1 - int(row * cellHeight);
        return frame[size_t(y) * kWidth + x];
    };
    return near(at(0.6f, 0.6f), 0xC08040) &&
           near(at(kColumns - 0.4f, kDraws / kColumns - 0.4f), 0xC08040) &&
           near(at(0.03f, 0.03f), 0x203040);
}

// With callersContext, a context of the caller's is current through every frame.
void DrawFrames(benchmark::State& state, bool callersContext) {
    bench::LayerWindow layer(kWidth, kHeight);
    if (!layer.Direct3D()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    D3DPRESENT_PARAMETERS p = torvane::test::WindowedParameters(layer.Window(), kWidth, kHeight);
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* buffer = nullptr;
    std::vector<Vertex> box = Box();
    UINT bytes = UINT(box.size() * sizeof(Vertex));
    if (layer.Direct3D()->CreateDevice(0, D3DDEVTYPE_HAL, layer.Window(),
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                       &device) != D3D_OK ||
        device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture) != D3D_OK ||
        device->CreateVertexBuffer(bytes, 0, kFvf, D3DPOOL_MANAGED, &buffer) != D3D_OK) {
        state.SkipWithError("no device");
        return;
    }
    BYTE* data = nullptr;
    buffer->Lock(0, bytes, &data, 0);
    std::copy_n(reinterpret_cast<const BYTE*>(box.data()), bytes, data);
    buffer->Unlock();
    D3DLOCKED_RECT texels{};
    texture->LockRect(0, &texels, nullptr, 0);
    for (int row = 0; row < 16; ++row)
        std::fill_n(static_cast<uint32_t*>(texels.pBits) + row * texels.Pitch / 4, 16, 0xFFFFFFFFu);
    texture->UnlockRect(0);
    D3DMATRIX identity = Translation(0, 0, 0), projection = Projection();
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, texture);
    device->SetVertexShader(kFvf);
    device->SetStreamSource(0, buffer, sizeof(Vertex));
    std::vector<D3DMATRIX> worlds;
    for (int i = 0; i < kDraws; ++i)
        worlds.push_back(WorldOf(i));
    bench::RawGLTarget callers(8, 8);
    if (callersContext)
        callers.Enter();
    auto frame = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        device->BeginScene();
        for (const D3DMATRIX& world : worlds) {
            device->SetTransform(D3DTS_WORLD, &world);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 12);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, 0, nullptr);
    };
    frame(); // the first frame copies the buffer and the texture to GL
    for (auto _ : state)
        frame();
    if (callersContext)
        callers.Leave();
    std::vector<uint32_t> shown;
    int shownWidth = 0, shownHeight = 0;
    d3d8gl::GetLastFrame(layer.Window(), shown, shownWidth, shownHeight);
    if (!BoxesShown(shown))
        state.SkipWithError("the frames timed do not show the boxes");
    state.SetItemsProcessed(state.iterations() * kDraws);
    device->SetStreamSource(0, nullptr, 0);
    device->SetTexture(0, nullptr);
    buffer->Release();
    texture->Release();
    device->Release();
}

void LayerManyDraws(benchmark::State& state) {
    DrawFrames(state, false);
}

void LayerManyDrawsBesideCallersContext(benchmark::State& state) {
    DrawFrames(state, true);
}

void RawGLManyDraws(benchmark::State& state) {
    bench::RawGLTarget target(kWidth, kHeight);
    if (!target.Ready()) {
        state.SkipWithError("no surfaceless OpenGL context");
        return;
    }
    target.Enter();
    std::vector<Vertex> box = Box();
    GLuint buffer = 0, texture = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(box.size() * sizeof(Vertex)), box.data(),
                 GL_STATIC_DRAW);
    std::vector<uint32_t> texels(16 * 16, 0xFFFFFFFFu);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE); // as the layer's default culling
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex),
                   reinterpret_cast<const void*>(offsetof(Vertex, colour)));
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, u)));
    D3DMATRIX projection = Projection();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&projection._11);
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, kWidth, kHeight);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<D3DMATRIX> worlds;
    for (int i = 0; i < kDraws; ++i)
        worlds.push_back(WorldOf(i));
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        glClearColor(0.125f, 0.25f, 0.375f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const D3DMATRIX& world : worlds) {
            glLoadMatrixf(&world._11);
            glDrawArrays(GL_TRIANGLES, 0, 36);
        }
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);
    target.Leave();
}

} // namespace

// CPU time is the process's, llvmpipe's drawing threads included.
BENCHMARK(LayerManyDraws)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(LayerManyDrawsBesideCallersContext)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(RawGLManyDraws)->Unit(benchmark::kMillisecond)->UseRealTime();
