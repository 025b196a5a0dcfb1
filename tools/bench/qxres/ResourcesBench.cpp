// Texture loading, lit and textured drawing through the library against raw OpenGL, and the
// sphere-in-frustum test.
#include "Scene.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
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
#include <stb_image.h>

#include <filesystem>

namespace {

IDirect3DDevice8* libraryDevice() {
    return bench::LibraryDevice(kSceneSize, kSceneSize);
}

std::string writePicture(const char* name, uint32_t size) {
    d3dx::Image image(size, size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            image.at(x, y) = ((x ^ y) & 8) ? 0xFFFFFFFFu : 0xFF4080C0u;
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    d3dx::writeFileBytes(path, d3dx::encodeBmp(image, false));
    return path;
}

void BM_LoadBmpTexture512(benchmark::State& state) {
    if (!libraryDevice()) {
        state.SkipWithError("no device");
        return;
    }
    std::string file = writePicture("qxres_bench_512.bmp", 512);
    for (auto _ : state) {
        int32_t id = TextureFactory_LoadTextureFromFile(file.c_str(), "bench", -1, -1, 0, 1, 0);
        if (id < 1) {
            state.SkipWithError("load failed");
            break;
        }
        TextureFactory_DeleteTexture(id);
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadBmpTexture512)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the load above is measured against: stb_image reading the same file and GL taking the
// picture with a full mip chain.
void BM_LoadBmpTexture512StbImage(benchmark::State& state) {
    libraryDevice(); // both in the same process, the library's context alive beside ours
    bench::RawGLTarget target(512, 512);
    if (!target.Ready()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::string file = writePicture("qxres_bench_512_stb.bmp", 512);
    target.Enter();
    for (auto _ : state) {
        int w = 0, h = 0, channels = 0;
        stbi_uc* pixels = stbi_load(file.c_str(), &w, &h, &channels, 4);
        if (!pixels) {
            state.SkipWithError("load failed");
            break;
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glGenerateMipmap(GL_TEXTURE_2D);
        glDeleteTextures(1, &texture);
        stbi_image_free(pixels);
    }
    target.Leave();
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadBmpTexture512StbImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LitTexturedTrianglesThroughTheLibrary(benchmark::State& state) {
    IDirect3DDevice8* device = libraryDevice();
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    std::string file = writePicture("qxres_bench_64.bmp", 64);
    int32_t texture = TextureFactory_LoadTextureFromFile(file.c_str(), "scene", -1, -1, 0, 1, 0);
    int32_t material = MaterialFactory_CreateQuickMaterial(1, 1, 1, 1, "scene");
    D3DVECTOR origin{0, 0, 0};
    int32_t light = LightFactory_CreateQuickPointLight(&origin, 1, 1, 1, 1, 100, "scene", 0);
    LightFactory_SetLightAttenuation(light, 1, 0, 0);
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixPerspectiveFovLH(&projection, 2 * std::atan(0.5f), 1, 1, 100);
    std::vector<SceneVertex> vertices = sceneTriangles();
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1, 0);
        device->BeginScene();
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetMaterial(qx::MaterialById(material));
        TextureFactory_ApplyTexture(0, texture);
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kSceneTriangles, vertices.data(),
                                sizeof(SceneVertex));
        device->EndScene();
        device->Present(nullptr, nullptr, 0, nullptr);
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(kSceneTriangles), benchmark::Counter::kIsIterationInvariantRate);
    LightFactory_DeleteLight(light);
    MaterialFactory_DeleteMaterial(material);
    TextureFactory_DeleteTexture(texture);
    std::filesystem::remove(file);
}
BENCHMARK(BM_LitTexturedTrianglesThroughTheLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LitTexturedTrianglesRawOpenGL(benchmark::State& state) {
    libraryDevice(); // both in the same process, the library's context alive beside ours
    RawGLScene scene;
    if (!scene.ready()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::vector<uint32_t> pixels;
    for (auto _ : state)
        scene.drawFrame(pixels);
    state.counters["triangles/s"] =
        benchmark::Counter(double(kSceneTriangles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LitTexturedTrianglesRawOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckVisibilitySphere2(benchmark::State& state) {
    D3DXMATRIX view, projection, world;
    D3DXVECTOR3 eye(0, 10, -50), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.33f, 1, 1000);
    D3DXPLANE planes[6];
    ComputeClipPlanes(planes, &view, &projection);
    D3DXMatrixTranslation(&world, 3, 0, 7);
    D3DXVECTOR3 centres[4] = {{0, 0, 0}, {500, 0, 0}, {0, 0, -200}, {0, 0, 2000}};
    float radius = 2;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckVisibilitySphere2(0, &centres[i & 3], &radius, &world));
        ++i;
    }
}
BENCHMARK(BM_CheckVisibilitySphere2);

} // namespace
