// A board's worth of small meshes: 2,000 draws of a 12-triangle box, each with its own world
// matrix, at the game's view size with the frame read back. Through the layer and with the same
// fixed-function GL calls made directly; the layer's time over raw OpenGL's is the ratio. The
// layer's frames also run beside a caller's own context, current through them, which the layer
// leaves for each call and hands back after it: what that costs the caller is measured against
// frames with no context current, drawn in turn with them. Each checks the picture of the last
// frame it timed: a frame left black is no fast frame.
#include "CSurface8.h"
#include "D3D8.h"
#include "LayerWindow.h"
#include "RawGLTarget.h"
#include "WindowRegistry.h"
#include "WindowedParameters.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 802;
constexpr int kHeight = 585;
constexpr int kDraws = 2000;
constexpr int kColumns = 50;
constexpr D3DCOLOR kBackground = 0x203040;
constexpr D3DCOLOR kBoxColour = 0xC08040;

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
                                float(face[corner][2]), 0xFF000000u | kBoxColour, float(corner & 1),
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

bool ColourNear(uint32_t pixel, uint32_t expected) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((pixel >> shift) & 255) - int((expected >> shift) & 255)) > 3)
            return false;
    return true;
}

// Whether the frame (top row first, 0xAARRGGBB) shows the boxes in their colour on the
// background: the middle of the first and the last box, and the corner left of the first.
bool BoxesShown(const std::vector<uint32_t>& frame, D3DCOLOR background = kBackground) {
    if (frame.size() != size_t(kWidth) * kHeight)
        return false;
    const float cellWidth = float(kWidth) / kColumns;
    const float cellHeight = float(kHeight) / (kDraws / kColumns);
    auto at = [&](float column, float row) {
        int x = int(column * cellWidth), y = kHeight - 1 - int(row * cellHeight);
        return frame[size_t(y) * kWidth + x];
    };
    return ColourNear(at(0.6f, 0.6f), kBoxColour) &&
           ColourNear(at(kColumns - 0.4f, kDraws / kColumns - 0.4f), kBoxColour) &&
           ColourNear(at(0.03f, 0.03f), background);
}

// A device drawing the boxes into a registered window, with its buffer and texture.
class BoxesScene {
public:
    BoxesScene() : layer_(kWidth, kHeight) {
        if (!layer_.Direct3D())
            return;
        D3DPRESENT_PARAMETERS p =
            torvane::test::WindowedParameters(layer_.Window(), kWidth, kHeight);
        std::vector<Vertex> box = Box();
        UINT bytes = UINT(box.size() * sizeof(Vertex));
        if (layer_.Direct3D()->CreateDevice(0, D3DDEVTYPE_HAL, layer_.Window(),
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                            &device_) != D3D_OK ||
            device_->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_) !=
                D3D_OK ||
            device_->CreateVertexBuffer(bytes, 0, kFvf, D3DPOOL_MANAGED, &buffer_) != D3D_OK)
            return;
        BYTE* data = nullptr;
        buffer_->Lock(0, bytes, &data, 0);
        std::copy_n(reinterpret_cast<const BYTE*>(box.data()), bytes, data);
        buffer_->Unlock();
        D3DLOCKED_RECT texels{};
        texture_->LockRect(0, &texels, nullptr, 0);
        for (int row = 0; row < 16; ++row)
            std::fill_n(static_cast<uint32_t*>(texels.pBits) + row * texels.Pitch / 4, 16,
                        0xFFFFFFFFu);
        texture_->UnlockRect(0);
        D3DMATRIX identity = Translation(0, 0, 0), projection = Projection();
        device_->SetTransform(D3DTS_VIEW, &identity);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetTexture(0, texture_);
        device_->SetVertexShader(kFvf);
        device_->SetStreamSource(0, buffer_, sizeof(Vertex));
        for (int i = 0; i < kDraws; ++i)
            worlds_.push_back(WorldOf(i));
        ready_ = true;
    }
    ~BoxesScene() {
        if (device_) {
            device_->SetStreamSource(0, nullptr, 0);
            device_->SetTexture(0, nullptr);
        }
        if (buffer_)
            buffer_->Release();
        if (texture_)
            texture_->Release();
        if (device_)
            device_->Release();
    }
    BoxesScene(const BoxesScene&) = delete;
    BoxesScene& operator=(const BoxesScene&) = delete;

    bool Ready() const { return ready_; }
    // The back buffer's GL texture, which a context sharing the device's objects can read.
    GLuint BackBufferTexture() const {
        IDirect3DSurface8* back = nullptr;
        device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        GLuint name = static_cast<d3d8gl::CSurface8*>(back)->GLTexture();
        back->Release();
        return name;
    }

    // One frame; afterScene runs once EndScene has returned.
    template <class AfterScene> void Frame(D3DCOLOR background, AfterScene afterScene) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | background,
                       1.0f, 0);
        device_->BeginScene();
        for (const D3DMATRIX& world : worlds_) {
            device_->SetTransform(D3DTS_WORLD, &world);
            device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 12);
        }
        device_->EndScene();
        afterScene();
        device_->Present(nullptr, nullptr, 0, nullptr);
    }
    void Frame(D3DCOLOR background = kBackground) {
        Frame(background, [] {});
    }
    bool LastFrameShown(D3DCOLOR background = kBackground) const {
        std::vector<uint32_t> shown;
        int shownWidth = 0, shownHeight = 0;
        d3d8gl::GetLastFrame(layer_.Window(), shown, shownWidth, shownHeight);
        return BoxesShown(shown, background);
    }

private:
    bench::LayerWindow layer_;
    IDirect3DDevice8* device_ = nullptr;
    IDirect3DTexture8* texture_ = nullptr;
    IDirect3DVertexBuffer8* buffer_ = nullptr;
    std::vector<D3DMATRIX> worlds_;
    bool ready_ = false;
};

void LayerManyDraws(benchmark::State& state) {
    BoxesScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    scene.Frame(); // the first frame copies the buffer and the texture to GL
    for (auto _ : state)
        scene.Frame();
    if (!scene.LastFrameShown())
        state.SkipWithError("the frames timed do not show the boxes");
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// A caller's own OpenGL context on the surfaceless display, sharing objects with the given
// context if any, with a framebuffer it reads a texture through.
class CallersOwnContext {
public:
    explicit CallersOwnContext(EGLContext shareWith) : display_(eglGetCurrentDisplay()) {
        const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
        if (eglBindAPI(EGL_OPENGL_API))
            context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, shareWith, attributes);
    }
    ~CallersOwnContext() {
        if (context_ == EGL_NO_CONTEXT)
            return;
        MakeCurrent();
        glDeleteFramebuffers(1, &reader_);
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    CallersOwnContext(const CallersOwnContext&) = delete;
    CallersOwnContext& operator=(const CallersOwnContext&) = delete;

    bool Made() const { return context_ != EGL_NO_CONTEXT; }
    void MakeCurrent() { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }
    void Release() { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
    // A texel of a texture shared with it (0xRRGGBB), read while it is current.
    uint32_t TexelOf(GLuint texture, int x, int y) {
        if (!reader_) {
            glGenFramebuffers(1, &reader_);
            glBindFramebuffer(GL_FRAMEBUFFER, reader_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        }
        uint8_t bgra[4] = {};
        glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
        return uint32_t(bgra[2]) << 16 | uint32_t(bgra[1]) << 8 | bgra[0];
    }

private:
    EGLDisplay display_;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint reader_ = 0;
};

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// What a caller whose own context is current pays for the frames, against no context current:
// frames of each kind are drawn in turn and the process's CPU time of each is counted, llvmpipe's
// drawing threads included. It includes what the layer does for each call beside the caller's
// context: the EGL calls that find the caller's context, display and surfaces, the switch to
// the layer's context and back, and the flushes at the end of calls outside a scene and of each
// scene; and for a caller sharing the device's objects (arg 1) its read of one texel of the back
// buffer once EndScene has returned, which must show the frame just drawn (a stale one is
// counted). The timed frames are the caller's; caller_over_none is the ratio of the counts.
void LayerManyDrawsBesideCallersContext(benchmark::State& state) {
    const bool sharing = state.range(0) == 1;
    BoxesScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    scene.Frame(); // the first frame copies the buffer and the texture to GL
    // The device's context, left current by its creation and its first frame.
    CallersOwnContext callers(sharing ? eglGetCurrentContext() : EGL_NO_CONTEXT);
    if (!callers.Made()) {
        state.SkipWithError("no context of the caller's");
        return;
    }
    const GLuint back = scene.BackBufferTexture();
    const D3DCOLOR backgrounds[2] = {kBackground, 0x402030};
    double callersSeconds = 0, noneSeconds = 0;
    int stale = 0;
    D3DCOLOR last = kBackground;
    callers.MakeCurrent();
    scene.Frame(); // the device's second context, which draws beside the caller's, is made now
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        callers.Release();
        double start = ProcessCpuSeconds();
        scene.Frame();
        noneSeconds += ProcessCpuSeconds() - start;
        last = backgrounds[++frames % 2];
        callers.MakeCurrent();
        state.ResumeTiming();
        start = ProcessCpuSeconds();
        scene.Frame(last, [&] {
            // The corner left of the first box (cleared outside the scene) and its middle
            // (drawn in it), top row first as the layer draws.
            if (sharing && !(ColourNear(callers.TexelOf(back, 0, kHeight - 1), last) &&
                             ColourNear(callers.TexelOf(back, 9, kHeight - 9), kBoxColour)))
                ++stale;
        });
        callersSeconds += ProcessCpuSeconds() - start;
    }
    callers.Release();
    if (!scene.LastFrameShown(last))
        state.SkipWithError("the frames timed do not show the boxes");
    if (stale)
        state.SkipWithError("the sharing caller read a frame before the last one");
    state.counters["caller_over_none"] = noneSeconds > 0 ? callersSeconds / noneSeconds : 0;
    state.counters["stale"] = stale;
    state.SetItemsProcessed(state.iterations() * kDraws);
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
    ->ArgName("sharing")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(RawGLManyDraws)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
