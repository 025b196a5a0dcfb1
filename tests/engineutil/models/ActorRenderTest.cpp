// MD2 and MDL entities drawn on the headless device through the entity exports, on both of
// their paths (vertex shader and CPU), probed pixel by pixel.
#include "models/Entities.h"
#include "models/MD2Models.h"
#include "models/MDLModels.h"

#include "MD2Fixtures.h"
#include "resources/LibraryFixture.h"
#include "resources/Textures.h"

#include "D3DXMath.h"
#include "WindowRegistry.h"

#include <filesystem>
#include <set>
#include <vector>

namespace {

constexpr uint32_t kBackground = 0xFF0000FFu;
constexpr int kSize = 64;

std::string modelFile(const char* kind, const char* name) {
    return (torvane::test::testdataDir() / "models" / kind / name).string();
}

#define REQUIRE_MODEL(kind, name)                                                                  \
    if (torvane::test::testdataDir().empty() || !std::filesystem::exists(modelFile(kind, name)))  \
    GTEST_SKIP() << "test model " << name << " not found beside the project"

class ActorRender : public LibraryTest {
protected:
    // Looks from -z at the origin from the given distance.
    void camera(float distance) {
        D3DXMATRIX view, projection;
        D3DXVECTOR3 eye{0, 0, -distance}, at{0, 0, 0}, up{0, 1, 0};
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 3, 1, 1, distance * 4);
        qx::CurrentDevice()->SetTransform(D3DTS_VIEW, &view);
        qx::CurrentDevice()->SetTransform(D3DTS_PROJECTION, &projection);
        Viewport_SetBackground(0, kBackground);
        // The CPU paths draw lit and alpha-blended: the engine core's material gives them
        // their colour and opacity.
        D3DMATERIAL8 white{};
        white.Diffuse = white.Ambient = {1, 1, 1, 1};
        qx::CurrentDevice()->SetMaterial(&white);
        qx::CurrentDevice()->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    }

    // Moves the entity so that its bounding sphere's middle sits at the world origin.
    float centre(int32_t id) {
        D3DXVECTOR3 middle, world;
        float radius = 0;
        Entity_GetBoundingSphere(id, &middle, &radius);
        Entity_SetPosition(id, 0, 0, 0); // the placement (and the Z-up turn) at the next update
        Scene_UpdateEntity(id, 1);
        D3DXVec3TransformCoord(&world, &middle, &qx::TheEntities.Records[id].WorldMatrix);
        Entity_SetPosition(id, -world.x, -world.y, -world.z);
        Entity_EnableFrustumCulling(id, 0);
        return radius;
    }

    // Which pixels the entity covers when drawn alone.
    std::vector<bool> coverage(int32_t id) {
        EXPECT_EQ(Viewport_Clear(0, 0), 1);
        EXPECT_EQ(Scene_RenderEntity(id, nullptr, nullptr), 1);
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        Viewport_Present(0, HWND(0xFFFFFFFF));
        d3d8gl::GetLastFrame(window, pixels, width, height);
        std::vector<bool> covered(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            covered[i] = (pixels[i] & 0xFFFFFF) != (kBackground & 0xFFFFFF);
        return covered;
    }

    static int count(const std::vector<bool>& mask) {
        int n = 0;
        for (bool b : mask)
            n += b;
        return n;
    }

    static int differing(const std::vector<bool>& a, const std::vector<bool>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    }

    // The same file under a second name, so a second model is loaded on the other path.
    std::string copyOf(const std::string& path, const char* name) {
        std::filesystem::copy_file(path, folder / name);
        return (folder / name).string();
    }
};

TEST_F(ActorRender, Md2BlendsAlikeOnTheShaderAndTheCpu) {
    REQUIRE_MODEL("md2", "faerie.md2");
    REQUIRE_DEVICE();
    InitMD2();
    ASSERT_GT(qx::TheActorShaders.MD2VertexShader, 0);
    int32_t shaded = Scene_CreateEntity(modelFile("md2", "faerie.md2").c_str(), "gpu", 1);
    Engine_SetShaderMode(1); // forces the CPU path for models loaded now
    int32_t cpu = Scene_CreateEntity(copyOf(modelFile("md2", "faerie.md2"), "cpu.md2").c_str(), "cpu", 1);
    Engine_SetShaderMode(0);
    ASSERT_GE(shaded, 0);
    ASSERT_GE(cpu, 0);
    const ActorModel2& gpuModel = qx::TheMD2Models.Records[qx::TheEntities.Records[shaded].MD2Model];
    const ActorModel2& cpuModel = qx::TheMD2Models.Records[qx::TheEntities.Records[cpu].MD2Model];
    ASSERT_EQ(gpuModel.SoftwareVertices, nullptr);
    ASSERT_NE(cpuModel.SoftwareVertices, nullptr);

    // Both hold the same decoded frames.
    for (int32_t frame : {0, 41, 197}) {
        BYTE* data = nullptr;
        ASSERT_EQ(gpuModel.Frames[frame].VertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        const auto* vertices = reinterpret_cast<const qx::ActorVertex*>(data);
        for (int32_t k = 0; k < gpuModel.TriangleCount * 3; k += 97) {
            EXPECT_FLOAT_EQ(vertices[k].X, cpuModel.Frames[frame].Positions[3 * k]);
            EXPECT_FLOAT_EQ(vertices[k].Z, cpuModel.Frames[frame].Positions[3 * k + 2]);
            EXPECT_FLOAT_EQ(vertices[k].U, cpuModel.SoftwareVertices[k].U);
        }
        gpuModel.Frames[frame].VertexBuffer->Unlock();
    }

    // Half way between two run frames, both paths cover the same pixels.
    float radius = centre(shaded);
    centre(cpu);
    camera(radius * 2.2f);
    for (int32_t id : {shaded, cpu}) {
        Entity_SetAnimation(id, 1);
        Entity_SetKeyFrame(id, 43.5f);
        Entity_SetSpeed(id, 0);
    }
    std::vector<bool> a = coverage(shaded), b = coverage(cpu);
    EXPECT_GT(count(a), kSize * kSize / 20) << "the model shows";
    EXPECT_LT(count(a), kSize * kSize / 2);
    EXPECT_LE(differing(a, b), count(a) / 20) << "shader " << count(a) << " cpu " << count(b);
    // Another key frame changes the picture.
    Entity_SetKeyFrame(shaded, 45);
    EXPECT_GT(differing(a, coverage(shaded)), 0);
}

TEST_F(ActorRender, Md2ModelsOverAThousandTrianglesDrawInFull) {
    REQUIRE_DEVICE();
    InitMD2();
    // 1,199 tiny triangles at the origin, then one large one facing the camera: it lies past
    // what the shared buffer holds at once.
    md2fixtures::Md2Builder file;
    file.Vertices = {{128, 128, 128}, {129, 128, 128}, {128, 128, 129},
                     {0, 128, 128},   {255, 128, 128}, {128, 128, 255}};
    file.Triangles.assign(1199, {0, 1, 2, 0, 1, 2});
    file.Triangles.push_back({3, 4, 5, 0, 1, 2});
    folder.write("many.md2", file.Bytes());
    Engine_SetShaderMode(1);
    int32_t id = Scene_CreateEntity((folder / "many.md2").string().c_str(), "many", 1);
    Engine_SetShaderMode(0);
    ASSERT_GE(id, 0) << Log();
    Entity_EnableFrustumCulling(id, 0);
    Entity_SetPosition(id, 0, 0, 0);
    camera(300);
    std::vector<bool> covered = coverage(id);
    EXPECT_TRUE(covered[size_t(26) * kSize + kSize / 2]) << "the last triangle is drawn";
    EXPECT_FALSE(covered[size_t(60) * kSize + 2]);
}

TEST_F(ActorRender, MdlSkinsAlikeOnTheShaderAndTheCpu) {
    REQUIRE_MODEL("mdl", "chrome_sphere.mdl");
    REQUIRE_DEVICE();
    InitMD2();
    ASSERT_GT(qx::TheEngineSettings.MDLVertexShader, 0);
    int32_t shaded = Scene_CreateEntity(modelFile("mdl", "chrome_sphere.mdl").c_str(), "gpu", 1);
    Engine_SetShaderMode(1);
    std::filesystem::copy_file(modelFile("mdl", "chrome_sphere.mdl"), folder / "cpu.mdl");
    int32_t cpu = Scene_CreateEntity((folder / "cpu.mdl").string().c_str(), "cpu", 1);
    Engine_SetShaderMode(0);
    ASSERT_GE(shaded, 0);
    ASSERT_GE(cpu, 0);
    EXPECT_EQ(qx::TheMDLModels.Records[qx::TheEntities.Records[shaded].MDLModel].ShaderPath, 1);
    EXPECT_EQ(qx::TheMDLModels.Records[qx::TheEntities.Records[cpu].MDLModel].ShaderPath, 0);
    // The palette texture became a device texture of its own, shown by the entity's group.
    const MDLTexture& chrome = *qx::TheMDLModels.Records[qx::TheEntities.Records[shaded].MDLModel].Textures[0];
    EXPECT_GT(chrome.TextureId, 0);
    EXPECT_EQ(Entity_GetTexture(shaded, 0), chrome.TextureId);
    EXPECT_EQ(chrome.DeviceWidth, 64);
    float radius = centre(shaded);
    centre(cpu);
    camera(radius * 3);
    std::vector<bool> a = coverage(shaded), b = coverage(cpu);
    EXPECT_TRUE(a[size_t(kSize / 2) * kSize + kSize / 2]) << "the sphere covers the middle";
    EXPECT_FALSE(a[2 * kSize + 2]);
    EXPECT_GT(count(a), kSize * kSize / 20);
    EXPECT_LE(differing(a, b), count(a) / 20) << "shader " << count(a) << " cpu " << count(b);
    // With the shaders lost the shader-path model draws nothing until they are rebuilt.
    MD2System_LostAll();
    EXPECT_EQ(count(coverage(shaded)), 0);
    InitMD2();
    EXPECT_EQ(differing(a, coverage(shaded)), 0);
}

TEST_F(ActorRender, ShadersNeedVertexShader11ForHardwareMode) {
    REQUIRE_DEVICE();
    qx::TheDevice.DeviceCaps.VertexShaderVersion = D3DVS_VERSION(1, 0);
    InitMD2Second(1);
    EXPECT_EQ(qx::TheActorShaders.MD2VertexShader, -1);
    EXPECT_EQ(qx::TheEngineSettings.MDLVertexShader, 0);
    EXPECT_EQ(qx::TheActorShaders.SoftwareSkinning, 1);
    EXPECT_NE(qx::TheActorShaders.MD2DynamicVB, nullptr) << "the CPU path's buffer is there";
    qx::TheDevice.DeviceCaps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    InitMD2Second(1);
    EXPECT_GT(qx::TheActorShaders.MD2VertexShader, 0);
    EXPECT_FALSE(qx::TheActorShaders.SoftwareSkinning);
    EXPECT_TRUE(qx::HardwareVertexShaders());
    qx::TheActorShaders.ShaderUsageMode = 0;
}

TEST_F(ActorRender, Md2ShaderPathShowsTheSkin) {
    REQUIRE_MODEL("md2", "sydney.md2");
    REQUIRE_DEVICE();
    InitMD2();
    int32_t id = Scene_CreateEntity(modelFile("md2", "sydney.md2").c_str(), "sydney", 1);
    ASSERT_GE(id, 0);
    ASSERT_EQ(qx::TheMD2Models.Records[qx::TheEntities.Records[id].MD2Model].SoftwareVertices, nullptr);
    int32_t skin = TextureFactory_LoadTextureFromFile(modelFile("md2", "sydney.bmp").c_str(), "", -1, -1, 0, 0, 0);
    ASSERT_GT(skin, 0);
    Entity_SetTexture(id, skin, 0);
    camera(centre(id) * 2.2f);
    ASSERT_EQ(Viewport_Clear(0, 0), 1);
    ASSERT_EQ(Scene_RenderEntity(id, nullptr, nullptr), 1);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    Viewport_Present(0, HWND(0xFFFFFFFF));
    d3d8gl::GetLastFrame(window, pixels, width, height);
    // The skin's detail shows: many colours, not one flat tone.
    std::set<uint32_t> colours;
    for (uint32_t p : pixels)
        if ((p & 0xFFFFFF) != (kBackground & 0xFFFFFF))
            colours.insert(p & 0xFFFFFF);
    EXPECT_GT(colours.size(), 20u);
}

} // namespace
