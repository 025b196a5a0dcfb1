// A frame of 240 rigid .x entities through Scene_RenderEntity against the same cubes drawn
// in raw OpenGL.
#include "RawGLCubes.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "models/Entities.h"
#include "resources/Lights.h"

#include "D3DXMath.h"
#include "Image.h"
#include "LibraryDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

IDirect3DDevice8* libraryDevice() {
    return bench::LibraryDevice(kCubeSceneSize, kCubeSceneSize);
}

// The cube of the raw scene as a text .x file with a textured material.
std::string writeCube() {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "xmodels_bench";
    std::filesystem::create_directories(folder);
    d3dx::Image image(64, 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            image.at(x, y) = ((x + y) & 8) ? 0xFFFFFFFFu : 0xFF4080C0u;
    d3dx::writeFileBytes((folder / "cube.bmp").string(), d3dx::encodeBmp(image, false));
    std::string positions, faces, coords;
    int count = 0;
    for (int f = 0; f < 6; ++f) {
        for (int c = 0; c < 4; ++c) {
            float a = (c == 1 || c == 2) ? 1.0f : -1.0f, b = c >= 2 ? 1.0f : -1.0f, p[3];
            int axis = f / 2;
            p[axis] = f % 2 ? 1.0f : -1.0f;
            p[(axis + 1) % 3] = a;
            p[(axis + 2) % 3] = b;
            positions += std::to_string(p[0]) + ";" + std::to_string(p[1]) + ";" + std::to_string(p[2]) + ";,";
            coords += std::to_string((a + 1) / 2) + ";" + std::to_string((b + 1) / 2) + ";,";
        }
        int base = f * 4;
        faces += "4;" + std::to_string(base) + "," + std::to_string(base + 1) + "," +
                 std::to_string(base + 2) + "," + std::to_string(base + 3) + ";,";
        count += 4;
    }
    std::ofstream out(folder / "cube.x", std::ios::binary);
    out << "xof 0303txt 0032\nFrame Cube {\n Mesh {\n  " << count << ";" << positions << ";\n  6;"
        << faces << ";\n  MeshTextureCoords { " << count << ";" << coords
        << "; }\n  MeshMaterialList { 1; 6; 0,0,0,0,0,0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; "
           "TextureFilename { \"cube.bmp\"; } } }\n }\n}\n";
    return (folder / "cube.x").string();
}

void BM_RigidEntityFrameThroughTheLibrary(benchmark::State& state) {
    IDirect3DDevice8* device = libraryDevice();
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    std::string cube = writeCube();
    int32_t first = -1;
    for (int i = 0; i < kCubeCount; ++i) {
        int32_t id = Scene_CreateEntity(cube.c_str(), "noname", 1);
        if (id < 0) {
            state.SkipWithError("cube not created");
            return;
        }
        first = first < 0 ? id : first;
        float x, y, z;
        cubePosition(i, x, y, z);
        Entity_SetPosition(id, x, y, z);
    }
    D3DVECTOR eye{0, 0, 0};
    int32_t light = LightFactory_CreateQuickPointLight(&eye, 1, 1, 1, 1, 100, "lamp", 0);
    LightFactory_SetLightAttenuation(light, 1, 0, 0);
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixPerspectiveFovLH(&projection, 2 * std::atan(0.5f), 1, 1, 100);
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1, 0);
        device->BeginScene();
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        for (int i = 0; i < kCubeCount; ++i)
            Scene_RenderEntity(first + i, &identity, &projection);
        device->EndScene();
        device->Present(nullptr, nullptr, 0, nullptr);
    }
    state.counters["entities/s"] =
        benchmark::Counter(double(kCubeCount), benchmark::Counter::kIsIterationInvariantRate);
    for (int i = 0; i < kCubeCount; ++i)
        Entity_Destroy(first + i);
    LightFactory_DeleteLight(light);
}
BENCHMARK(BM_RigidEntityFrameThroughTheLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RigidEntityFrameRawOpenGL(benchmark::State& state) {
    libraryDevice(); // both in the same process, the library's context alive beside ours
    RawGLCubes scene;
    if (!scene.ready()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::vector<uint32_t> pixels;
    for (auto _ : state)
        scene.drawFrame(pixels);
    state.counters["entities/s"] =
        benchmark::Counter(double(kCubeCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RigidEntityFrameRawOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
