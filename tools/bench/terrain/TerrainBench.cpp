// The terrain family at the size of a big landscape: generating 16 x 16 chunks at precision 8
// (time and heap held), a lit, textured frame of it from a ground-level camera with culling
// against the same strips drawn with plain OpenGL, and 100,000 height queries.
#include "world/Terrain.h"

#include "device/DeviceState.h"
#include "models/Culling.h"
#include "resources/Lights.h"
#include "resources/Materials.h"
#include "resources/Textures.h"

#include "D3DXMath.h"
#include "Image.h"
#include "LibraryDevice.h"
#include "RawGLTarget.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 802, kHeight = 585; // the game's view
constexpr int32_t kChunks = 16, kPrecision = 8;

IDirect3DDevice8* Device() {
    return bench::LibraryDevice(kWidth, kHeight);
}

// Rolling hills in the blue channel, where the height map keeps its heights.
std::string HeightmapFile() {
    static const std::string path = [] {
        constexpr uint32_t side = 512;
        d3dx::Image image(side, side);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const double h =
                    0.5 + 0.25 * std::sin(x * 0.031) + 0.25 * std::cos(y * 0.023 + x * 0.007);
                image.at(x, y) = 0xFF000000u | uint32_t(h * 255.0);
            }
        std::string file =
            (std::filesystem::temp_directory_path() / "terrain_bench_heightmap.bmp").string();
        d3dx::writeFileBytes(file, d3dx::encodeBmp(image, false));
        return file;
    }();
    return path;
}

bool Generate(int32_t id) {
    Terrain_Create(id);
    Terrain_Generate(id, HeightmapFile().c_str(), kPrecision, kChunks, kChunks, 0, 0, 0, 0);
    return qx::GeneratedTerrain(id) != nullptr;
}

void TerrainGenerate16x16(benchmark::State& state) {
    if (!Device()) {
        state.SkipWithError("no device");
        return;
    }
    size_t held = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        if (!Generate(0)) {
            state.SkipWithError("generation failed");
            break;
        }
        held = mallinfo2().uordblks - before;
        state.PauseTiming();
        Terrain_FreeMemory(0);
        state.ResumeTiming();
    }
    state.counters["heap_MiB"] = double(held) / (1024.0 * 1024.0);
}
BENCHMARK(TerrainGenerate16x16)->Unit(benchmark::kMillisecond)->UseRealTime();

// The camera a player has standing on the landscape's near edge, looking across it.
struct Camera {
    D3DXMATRIX View, Projection;
    Camera() {
        D3DXVECTOR3 eye{2048, 300, 100}, at{2048, 120, 1500}, up{0, 1, 0};
        D3DXMatrixLookAtLH(&View, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&Projection, 0.8f, float(kWidth) / float(kHeight), 1, 4000);
    }
};

constexpr D3DVECTOR kSunDirection{0.3f, -1.0f, 0.4f};

// The library's terrain with one texture, material and sun, ready to draw.
struct LibraryScene {
    bool Ready = false;
    Camera Eye;

    LibraryScene() {
        if (!Device() || !Generate(1))
            return;
        d3dx::Image checker(64, 64);
        for (uint32_t i = 0; i < 64 * 64; ++i)
            checker.pixels[i] = ((i / 64 + i % 64) & 8) ? 0xFFFFFFFFu : 0xFF4080C0u;
        const std::string file =
            (std::filesystem::temp_directory_path() / "terrain_bench_ground.bmp").string();
        d3dx::writeFileBytes(file, d3dx::encodeBmp(checker, false));
        Terrain_SetTexture(
            1, TextureFactory_LoadTextureFromFile(file.c_str(), "ground", -1, -1, 0, 1, 0), -1);
        Terrain_SetMaterial(1, MaterialFactory_CreateLightMaterial(1, 1, 1, 1, 0, "ground"), -1);
        Terrain_SetTextureScale(1, 10, 10, -1);
        LightFactory_CreateQuickDirectionalLight(&kSunDirection, 1, 1, 1, 1, "sun", 1);
        ComputeClipPlanes(nullptr, &Eye.View, &Eye.Projection);
        Ready = true;
    }

    void Frame() {
        IDirect3DDevice8* device = Device();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF6080A0u, 1, 0);
        device->BeginScene();
        device->SetTransform(D3DTS_VIEW, &Eye.View);
        device->SetTransform(D3DTS_PROJECTION, &Eye.Projection);
        Terrain_Render(1);
        device->EndScene();
        device->Present(nullptr, nullptr, 0, nullptr);
    }
};

LibraryScene& Scene() {
    static LibraryScene scene;
    return scene;
}

void TerrainFrameThroughTheLibrary(benchmark::State& state) {
    if (!Scene().Ready) {
        state.SkipWithError("no terrain");
        return;
    }
    Scene().Frame(); // the driver builds its programs for these states once
    for (auto _ : state)
        Scene().Frame();
    int32_t visible = 0;
    for (int32_t c = 0; c < kChunks * kChunks; ++c)
        visible += Terrain_IsVisible(1, c);
    state.counters["chunks"] = visible;
}
BENCHMARK(TerrainFrameThroughTheLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chunks the library kept, their vertices in one buffer and the shared strip, drawn with
// the same fixed-function set-up.
void TerrainFrameRawOpenGL(benchmark::State& state) {
    if (!Scene().Ready) {
        state.SkipWithError("no terrain");
        return;
    }
    Scene().Frame(); // the kept chunks of this camera
    qx::TerrainSlot& terrain = *qx::GeneratedTerrain(1);
    std::vector<Land_TerrainVertex> vertices;
    std::vector<GLint> bases;
    for (int32_t c = 0; c < terrain.ChunkCount; ++c) {
        const qx::TerrainChunk& chunk = terrain.Chunks[size_t(c)];
        if (!chunk.Visible)
            continue;
        bases.push_back(GLint(vertices.size()));
        vertices.insert(vertices.end(), chunk.Vertices.begin(), chunk.Vertices.end());
    }
    BYTE* data = nullptr;
    std::vector<uint16_t> strip(size_t(terrain.IndexCount));
    terrain.IndexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY);
    std::memcpy(strip.data(), data, strip.size() * 2);
    terrain.IndexBuffer->Unlock();
    const GLsizei chunkVertices = GLsizei(terrain.Chunks[0].VertexCount);

    bench::RawGLTarget target(kWidth, kHeight);
    if (!target.Ready()) {
        state.SkipWithError("no surfaceless OpenGL context");
        return;
    }
    target.Enter();
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Land_TerrainVertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(strip.size() * 2), strip.data(),
                 GL_STATIC_DRAW);
    const GLuint texture = bench::CheckerTexture();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHT0);
    const GLfloat white[] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&Scene().Eye.Projection._11);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&Scene().Eye.View._11);
    const GLfloat towardsSun[] = {-kSunDirection.x, -kSunDirection.y, -kSunDirection.z, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, towardsSun);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    constexpr GLsizei stride = sizeof(Land_TerrainVertex);
    glVertexPointer(3, GL_FLOAT, stride, nullptr);
    glNormalPointer(GL_FLOAT, stride,
                    reinterpret_cast<const void*>(offsetof(Land_TerrainVertex, Nx)));
    glTexCoordPointer(2, GL_FLOAT, stride,
                      reinterpret_cast<const void*>(offsetof(Land_TerrainVertex, U)));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    auto frame = [&] {
        glClearColor(0.375f, 0.5f, 0.625f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (GLint base : bases)
            glDrawRangeElementsBaseVertex(GL_TRIANGLE_STRIP, 0, GLuint(chunkVertices - 1),
                                          GLsizei(strip.size()), GL_UNSIGNED_SHORT, nullptr, base);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    };
    frame(); // as on the library's side, the driver's programs are built before measuring
    for (auto _ : state)
        frame();
    state.counters["chunks"] = double(bases.size());
    glDeleteTextures(1, &texture);
    glDeleteBuffers(2, buffers);
    target.Leave();
}
BENCHMARK(TerrainFrameRawOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

void TerrainGetHeight100k(benchmark::State& state) {
    if (!Scene().Ready) {
        state.SkipWithError("no terrain");
        return;
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-100.0f,
                                                 kChunks * 256.0f + 100.0f); // some off the edge
    std::vector<D3DXVECTOR3> points(100000);
    for (D3DXVECTOR3& p : points)
        p = {across(random), 0, across(random)};
    D3DXVECTOR3 result;
    for (auto _ : state)
        for (const D3DXVECTOR3& p : points) {
            Terrain_GetHeight(1, &p, &result);
            benchmark::DoNotOptimize(result);
        }
}
BENCHMARK(TerrainGetHeight100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
