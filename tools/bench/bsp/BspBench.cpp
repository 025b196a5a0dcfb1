// The test level (the one-room level of the tests, its textures in a WAD package): its load,
// and a frame drawn through the visible set against the same faces drawn with raw OpenGL.
#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "device/Viewports.h"
#include "resources/Textures.h"
#include "world/BspLevels.h"
#include "world/WadPackages.h"

#include "BspCamera.h"
#include "BspWriter.h"
#include "LevelFrames.h"
#include "LibraryDevice.h"
#include "PackageWriters.h"
#include "RawGLTarget.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr int kFrameSize = 256;

struct TestLevel {
    std::filesystem::path Folder = std::filesystem::temp_directory_path() / "bsp_bench";
    std::string Path = (Folder / "room.bsp").string();

    TestLevel() {
        using namespace packagetest;
        std::filesystem::create_directories(Folder);
        std::ofstream(Path, std::ios::binary) << bsptest::oneRoom().bytes();
        std::vector<uint32_t> palette;
        for (uint32_t i = 0; i < 256; ++i)
            palette.push_back(i * 0x010101u);
        std::ofstream(Folder / "room.wad", std::ios::binary)
            << wad({{"BRICK", 0x43, mipTexture("BRICK", 64, 64, palette)},
                    {"FLOOR", 0x43, mipTexture("FLOOR", 64, 64, palette)}});
        WAD_Load((Folder / "room.wad").string().c_str());
    }
    ~TestLevel() {
        WAD_CloseAll();
        std::filesystem::remove_all(Folder);
    }
};

void BM_LoadTestLevelWithItsWad(benchmark::State& state) {
    if (!bench::LibraryDevice(kFrameSize, kFrameSize)) {
        state.SkipWithError("no device");
        return;
    }
    TestLevel files;
    for (auto _ : state) {
        const int32_t index = BSPSystem_Create();
        if (!BSPSystem_Load(index, files.Path.c_str(), 0, 0, nullptr, 0)) {
            state.SkipWithError("load failed");
            break;
        }
        const BSPLevel& level = qx::BSPLevels().Records[index];
        std::vector<int32_t> textures;
        for (int32_t i = 0; i < level.TextureCount; ++i)
            textures.push_back(level.Textures[i].Id);
        BSPSystem_Destroy(index);
        for (int32_t id : textures) // so every load decodes its textures again
            TextureFactory_DeleteTexture(id);
    }
}
BENCHMARK(BM_LoadTestLevelWithItsWad)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FrameWithVisibilityThroughTheLibrary(benchmark::State& state) {
    IDirect3DDevice8* device = bench::LibraryDevice(kFrameSize, kFrameSize);
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    TestLevel files;
    const int32_t index = BSPSystem_Create();
    BSPSystem_Load(index, files.Path.c_str(), 0, 0, nullptr, 0);
    bsptest::LookFrom(-64, 0, 48);
    for (auto _ : state)
        bench::DrawLevelFrame(index, true);
    state.counters["faces"] = double(qx::BSPLevels().Records[index].FacesDrawn);
    BSPSystem_DestroyAll();
}
BENCHMARK(BM_FrameWithVisibilityThroughTheLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

GLuint uploadTexture(IDirect3DTexture8* texture) {
    D3DSURFACE_DESC description{};
    D3DLOCKED_RECT locked{};
    GLuint name = 0;
    if (!texture || FAILED(texture->GetLevelDesc(0, &description)) ||
        FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, locked.Pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(description.Width),
                 GLsizei(description.Height), 0, GL_BGRA, GL_UNSIGNED_BYTE, locked.pBits);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texture->UnlockRect(0);
    return name;
}

// The faces the library's frame draws, with their textures and lightmap page, drawn by
// plain OpenGL fixed function: texture modulated by the lightmap on a second unit.
void BM_SameFacesRawOpenGL(benchmark::State& state) {
    IDirect3DDevice8* device = bench::LibraryDevice(kFrameSize, kFrameSize);
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    TestLevel files;
    const int32_t index = BSPSystem_Create();
    BSPSystem_Load(index, files.Path.c_str(), 0, 0, nullptr, 0);
    bsptest::LookFrom(-64, 0, 48);
    BSPLevel& level = qx::BSPLevels().Records[index];
    const D3DXMATRIX view(qx::TheViewports.ViewMatrix);
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &view);
    qx::FlagVisibleFaces(level, D3DXVECTOR3(inverse._41, inverse._42, inverse._43));
    std::vector<std::vector<uint32_t>> byTexture(size_t(level.TextureCount));
    for (int32_t f = 0; f < level.FaceCount; ++f)
        if (level.FaceVisible[f])
            byTexture[size_t(level.Faces[f].Texture)].insert(
                byTexture[size_t(level.Faces[f].Texture)].end(), level.Faces[f].Indices,
                level.Faces[f].Indices + level.Faces[f].IndexCount);

    bench::RawGLTarget target(kFrameSize, kFrameSize);
    if (!target.Ready()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    target.Enter();
    std::vector<GLuint> textures;
    for (int32_t t = 0; t < level.TextureCount; ++t)
        textures.push_back(uploadTexture(qx::UsedTexture(level.Textures[t].Id)->Texture));
    const GLuint lightmap = uploadTexture(level.LightmapPages[0].Texture);
    // Direct3D's depth runs 0 to 1, OpenGL's -1 to 1: z' = 2z - w after the projection.
    D3DXMATRIX worldView, projection;
    const D3DXMATRIX depthToOpenGL(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1);
    D3DXMatrixMultiply(&worldView, &level.World, &view);
    const D3DXMATRIX direct3dProjection(qx::TheViewports.ProjectionMatrix);
    D3DXMatrixMultiply(&projection, &direct3dProjection, &depthToOpenGL);
    std::vector<uint32_t> pixels(size_t(kFrameSize) * kFrameSize);
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&projection._11);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&worldView._11);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(BSPVertex), &level.Vertices[0].X);
        for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
            glClientActiveTexture(unit);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, sizeof(BSPVertex),
                              unit == GL_TEXTURE0 ? &level.Vertices[0].U
                                                  : &level.Vertices[0].LightmapU);
            glActiveTexture(unit);
            glEnable(GL_TEXTURE_2D);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        }
        glBindTexture(GL_TEXTURE_2D, lightmap);
        glActiveTexture(GL_TEXTURE0);
        for (size_t t = 0; t < byTexture.size(); ++t) {
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            glDrawElements(GL_TRIANGLES, GLsizei(byTexture[t].size()), GL_UNSIGNED_INT,
                           byTexture[t].data());
        }
        glReadPixels(0, 0, kFrameSize, kFrameSize, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    glDeleteTextures(1, &lightmap);
    target.Leave();
    BSPSystem_DestroyAll();
}
BENCHMARK(BM_SameFacesRawOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
