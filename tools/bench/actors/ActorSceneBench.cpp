// A frame of 50 animated MD2 entities (faerie.md2, each at its own key frame) through
// Scene_RenderEntity, on the vertex-shader path and on the CPU path, against the same blended
// vertices drawn with raw OpenGL.
#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "models/MD2Models.h"

#include "D3DXMath.h"
#include "LibraryDevice.h"
#include "RawGLTarget.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSceneSize = 256;
constexpr int kActors = 50;

std::string faerie() {
    return std::string(TORVANE_TESTDATA_DIR) + "/models/md2/faerie.md2";
}

void actorPosition(int i, float& x, float& y, float& z) {
    x = float(i % 10) * 36 - 162;
    y = float(i / 10) * 60 - 120;
    z = 400;
}

// The 50 entities, on the path the shader mode picks at load; their first id.
int32_t createActors(bool cpu) {
    Engine_SetShaderMode(cpu ? 1 : 0);
    // Each path loads its own model: the file is copied under a name of its own.
    std::filesystem::path copy = std::filesystem::temp_directory_path() / (cpu ? "bench_cpu.md2" : "bench_gpu.md2");
    std::filesystem::copy_file(faerie(), copy, std::filesystem::copy_options::overwrite_existing);
    int32_t first = -1;
    for (int i = 0; i < kActors; ++i) {
        int32_t id = Scene_CreateEntity(copy.string().c_str(), "noname", 0);
        if (id < 0)
            return -1;
        first = first < 0 ? id : first;
        float x, y, z;
        actorPosition(i, x, y, z);
        Entity_SetPosition(id, x, y, z);
        Entity_EnableFrustumCulling(id, 0);
        Entity_SetAnimation(id, 1);
        Entity_SetKeyFrame(id, 41 + float(i % 5) + 0.3f);
        Entity_SetSpeed(id, 9);
    }
    Engine_SetShaderMode(0);
    return first;
}

void entityFrame(benchmark::State& state, bool cpu) {
    IDirect3DDevice8* device = bench::LibraryDevice(kSceneSize, kSceneSize);
    if (!device || !std::filesystem::exists(faerie())) {
        state.SkipWithError("no device or test model");
        return;
    }
    InitMD2();
    int32_t first = createActors(cpu);
    if (first < 0) {
        state.SkipWithError("actors not created");
        return;
    }
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixPerspectiveFovLH(&projection, 2 * std::atan(0.5f), 1, 1, 1000);
    D3DMATERIAL8 white{};
    white.Diffuse = white.Ambient = {1, 1, 1, 1};
    Scene_SetTimeElapsed(16);
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1, 0);
        device->BeginScene();
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetMaterial(&white);
        for (int i = 0; i < kActors; ++i)
            Scene_RenderEntity(first + i, &identity, &projection);
        device->EndScene();
        device->Present(nullptr, nullptr, 0, nullptr);
    }
    state.counters["entities/s"] = benchmark::Counter(double(kActors), benchmark::Counter::kIsIterationInvariantRate);
    for (int i = 0; i < kActors; ++i)
        Entity_Destroy(first + i);
}

void BM_Md2FrameShaderPath(benchmark::State& state) {
    entityFrame(state, false);
}
BENCHMARK(BM_Md2FrameShaderPath)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Md2FrameCpuPath(benchmark::State& state) {
    entityFrame(state, true);
}
BENCHMARK(BM_Md2FrameCpuPath)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same: the model's frames decoded once, each entity's pair blended on the CPU into
// interleaved vertices and drawn with its matrix, the picture read back.
void BM_Md2FrameRawOpenGL(benchmark::State& state) {
    bench::LibraryDevice(kSceneSize, kSceneSize); // both in one process, as in the others
    Engine_SetShaderMode(1);
    int32_t model = qx::LoadMD2Model(faerie().c_str(), 0);
    Engine_SetShaderMode(0);
    bench::RawGLTarget target(kSceneSize, kSceneSize);
    if (model < 0 || !target.Ready()) {
        state.SkipWithError("no model or OpenGL context");
        return;
    }
    const ActorModel2& m = qx::TheMD2Models.Records[model];
    const int32_t corners = m.TriangleCount * 3;
    std::vector<float> vertices(size_t(corners) * 8);
    std::vector<uint32_t> pixels(size_t(kSceneSize) * kSceneSize);
    target.Enter();
    GLuint texture = bench::CheckerTexture();
    // Model z up into the world's y up, as the library places MD2 models.
    const float turn[16] = {-1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    float keys[kActors];
    for (int i = 0; i < kActors; ++i)
        keys[i] = 41 + float(i % 5) + 0.3f;
    for (auto _ : state) {
        bench::BeginLitTexturedFrame(texture);
        glMatrixMode(GL_PROJECTION); // far enough for the actors, as the library's projection
        glLoadIdentity();
        glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 1000);
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        bench::SetLitTexturedArrays(vertices.data());
        for (int i = 0; i < kActors; ++i) {
            keys[i] += 16 * 9 * 0.001f;
            if (keys[i] > 46)
                keys[i] -= 5;
            int32_t a = int32_t(keys[i]), b = a < 45 ? a + 1 : 41;
            float f = keys[i] - float(a);
            const float *p = m.Frames[a].Positions, *q = m.Frames[b].Positions;
            for (int32_t k = 0; k < corners; ++k) {
                float* v = &vertices[size_t(k) * 8];
                for (int c = 0; c < 3; ++c)
                    v[c] = p[3 * k + c] + f * (q[3 * k + c] - p[3 * k + c]);
                v[3] = 1, v[4] = 0, v[5] = 0;
                v[6] = m.SoftwareVertices[k].U, v[7] = m.SoftwareVertices[k].V;
            }
            float x, y, z;
            actorPosition(i, x, y, z);
            glLoadIdentity();
            glScalef(1, 1, -1);
            glTranslatef(x, y, z);
            glMultMatrixf(turn);
            glDrawArrays(GL_TRIANGLES, 0, corners);
        }
        glReadPixels(0, 0, kSceneSize, kSceneSize, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    }
    target.Leave();
    state.counters["entities/s"] = benchmark::Counter(double(kActors), benchmark::Counter::kIsIterationInvariantRate);
    MD2_Delete(&qx::TheMD2Models.Records[model]);
}
BENCHMARK(BM_Md2FrameRawOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
