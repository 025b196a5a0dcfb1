// X entities drawn through the exports on the headless device, probed pixel by pixel.
#include "models/Entities.h"
#include "models/XModels.h"
#include "resources/Textures.h"

#include "XFixtures.h"
#include "resources/LibraryFixture.h"

#include "D3DXMath.h"
#include "DeviceLossHook.h"
#include "Image.h"

#include <vector>

namespace {

constexpr uint32_t kBackground = 0xFF0000FFu;

uint32_t channel(uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFF;
}

class XEntityRender : public LibraryTest {
protected:
    // Looks at the origin from 4 units in front (-z), the quad filling the middle of the view.
    void camera() {
        D3DXMATRIX view, projection;
        D3DXVECTOR3 eye{0, 0, -4}, at{0, 0, 0}, up{0, 1, 0};
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 3, 1, 0.5f, 100);
        // The engine core sets the camera on the device itself.
        qx::CurrentDevice()->SetTransform(D3DTS_VIEW, &view);
        qx::CurrentDevice()->SetTransform(D3DTS_PROJECTION, &projection);
        Viewport_SetBackground(0, kBackground);
    }

    std::vector<uint32_t> frame() {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        Viewport_Present(0, HWND(0xFFFFFFFF));
        d3d8gl::GetLastFrame(window, pixels, width, height);
        return pixels;
    }
};

TEST_F(XEntityRender, RigidTexturedMeshShowsItsTexture) {
    REQUIRE_DEVICE();
    // 2 x 1 texels: red on the left, green on the right.
    d3dx::Image image(2, 1, 0xFFFF0000u);
    image.at(1, 0) = 0xFF00FF00u;
    auto bytes = d3dx::encodeBmp(image, false);
    folder.write("tex.bmp", std::string(bytes.begin(), bytes.end()));
    folder.write("quad.x", xfixtures::TexturedQuad("tex.bmp"));
    int32_t id = Scene_CreateEntity((folder / "quad.x").string().c_str(), "quad", 1);
    ASSERT_GE(id, 0);
    ASSERT_NE(Entity_GetTexture(id, 0), 0);
    camera();
    ASSERT_EQ(Viewport_Clear(0, 0), 1);
    EXPECT_EQ(Scene_RenderEntity(id, nullptr, nullptr), 1);
    std::vector<uint32_t> pixels = frame();
    ASSERT_EQ(pixels.size(), 64u * 64u);
    auto at = [&](int x, int y) { return pixels[size_t(y) * 64 + size_t(x)]; };
    EXPECT_GT(channel(at(24, 32), 16), 150u) << std::hex << at(24, 32);
    EXPECT_LT(channel(at(24, 32), 8), 80u);
    EXPECT_GT(channel(at(40, 32), 8), 150u) << std::hex << at(40, 32);
    EXPECT_LT(channel(at(40, 32), 16), 80u);
    EXPECT_EQ(at(2, 2) & 0xFFFFFF, kBackground & 0xFFFFFF);

    // Moved out of the way, the entity leaves the background.
    Entity_SetPosition(id, 100, 0, 0);
    ASSERT_EQ(Viewport_Clear(0, 0), 1);
    Scene_RenderEntity(id, nullptr, nullptr);
    pixels = frame();
    EXPECT_EQ(pixels[32 * 64 + 32] & 0xFFFFFF, kBackground & 0xFFFFFF);
}

// Texture objects are found however the file spells their template; an object of a template
// no one knows is logged as left out.
TEST_F(XEntityRender, TextureObjectsAreFoundWhateverTheirCase) {
    REQUIRE_DEVICE();
    d3dx::Image image(2, 2, 0xFFFF0000u);
    auto bytes = d3dx::encodeBmp(image, false);
    folder.write("tex.bmp", std::string(bytes.begin(), bytes.end()));
    for (const std::string spelling : {"TextureFilename", "TextureFileName", "TEXTUREFILENAME"}) {
        std::string text = xfixtures::TexturedQuad("tex.bmp");
        text.replace(text.find("TextureFilename"), 15, spelling);
        folder.write(spelling + ".x", text + "Gadget { 1; }\n");
        const int32_t id =
            Scene_CreateEntity((folder / (spelling + ".x")).string().c_str(), "quad", 1);
        ASSERT_GE(id, 0) << spelling << "\n" << Log();
        EXPECT_NE(Entity_GetTexture(id, 0), 0) << spelling << "\n" << Log();
        EXPECT_TRUE(Logged(spelling + ".x : 1 object(s) of 1 unknown template(s) left out: Gadget"))
            << Log();
    }
}

// A file may declare a standard template again under another spelling with the standard
// GUID: its objects are still meshes and texture names. Each beside its standard spelling.
TEST_F(XEntityRender, StandardTemplatesDeclaredInAnotherSpellingKeepTheirObjects) {
    REQUIRE_DEVICE();
    d3dx::Image image(2, 2, 0xFFFF0000u);
    auto bytes = d3dx::encodeBmp(image, false);
    folder.write("wood.bmp", std::string(bytes.begin(), bytes.end()));
    const std::string meshMembers = "{ <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices;"
                                    " array Vector vertices[nVertices]; DWORD nFaces;"
                                    " array MeshFace faces[nFaces]; [...] }\n";
    for (const std::string spelling : {"TextureFileName", "TextureFilename"}) {
        std::string text = xfixtures::TexturedQuad("wood.bmp");
        text.replace(text.find("TextureFilename"), 15, spelling);
        text.insert(17, "template " + spelling +
                            " { <A42790E1-7810-11cf-8F52-0040333594A3> STRING filename; }\n");
        folder.write(spelling + ".x", text);
        const int32_t id =
            Scene_CreateEntity((folder / (spelling + ".x")).string().c_str(), "quad", 1);
        ASSERT_GE(id, 0) << spelling << "\n" << Log();
        EXPECT_NE(Entity_GetTexture(id, 0), 0) << spelling << "\n" << Log();
    }
    for (const std::string spelling : {"mesh", "Mesh"}) {
        const std::string name = spelling + "_object.x";
        folder.write(name, "xof 0303txt 0032\ntemplate " + spelling + " " + meshMembers + spelling +
                               " m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n");
        const int32_t id = Scene_CreateEntity((folder / name).string().c_str(), "m", 1);
        ASSERT_GE(id, 0) << spelling << "\n" << Log();
        const qx::ActorModelX& model = qx::TheXModels.Records[qx::TheEntities.Records[id].XModel];
        ASSERT_EQ(model.MeshContainers.Size(), 1) << spelling << "\n" << Log();
        EXPECT_EQ(model.MeshContainers[0]->Mesh->GetNumFaces(), 1u) << spelling;
    }
}

// A file's own template that gives a standard GUID to members of its own reads as declared,
// so the file's mesh beside it loads and shows its texture, for each GUID the loaders use.
TEST_F(XEntityRender, OwnTemplatesWithStandardGuidsLeaveTheMeshBesideThem) {
    REQUIRE_DEVICE();
    d3dx::Image image(2, 2, 0xFFFF0000u);
    auto bytes = d3dx::encodeBmp(image, false);
    folder.write("wood.bmp", std::string(bytes.begin(), bytes.end()));
    for (const std::string guid :
         {"3D82AB44-62DA-11cf-AB39-0020AF71E433", "3D82AB4D-62DA-11cf-AB39-0020AF71E433",
          "F6F23F41-7686-11cf-8F52-0040333594A3", "A42790E1-7810-11cf-8F52-0040333594A3",
          "F6F23F42-7686-11cf-8F52-0040333594A3"}) {
        std::string text = xfixtures::TexturedQuad("wood.bmp");
        const std::string gauge = "template Gauge { <" + guid + "> DWORD low; DWORD high; }\n";
        text.insert(17, gauge + "Gauge level { 7; 8; }\n");
        folder.write(guid + ".x", text);
        const int32_t id = Scene_CreateEntity((folder / (guid + ".x")).string().c_str(), "quad", 1);
        ASSERT_GE(id, 0) << guid << "\n" << Log();
        ASSERT_NE(Entity_GetTexture(id, 0), 0) << guid << "\n" << Log();
        camera();
        ASSERT_EQ(Viewport_Clear(0, 0), 1);
        EXPECT_EQ(Scene_RenderEntity(id, nullptr, nullptr), 1);
        std::vector<uint32_t> pixels = frame();
        ASSERT_EQ(pixels.size(), 64u * 64u);
        EXPECT_GT(channel(pixels[32 * 64 + 32], 16), 150u)
            << guid << std::hex << pixels[32 * 64 + 32];
        EXPECT_LT(channel(pixels[32 * 64 + 32], 0), 80u) << guid;
        Entity_Destroy(id);
    }
}

TEST_F(XEntityRender, SkinnedMeshFollowsItsBone) {
    REQUIRE_DEVICE();
    // A white quad skinned whole to the frame "Bone", which the animation moves 1.5 right.
    folder.write("skin.x",
                 "xof 0303txt 0032\n"
                 "Frame Body { Mesh {\n"
                 " 4; -1;-1;0;, 1;-1;0;, 1;1;0;, -1;1;0;; 1; 4;3,2,1,0;;\n"
                 " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 1;1;1;; } }\n"
                 " XSkinMeshHeader { 1; 1; 1; }\n"
                 " SkinWeights { \"Bone\"; 4; 0,1,2,3; 1,1,1,1; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
                 "} }\n"
                 "Frame Bone { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; } }\n"
                 "AnimationSet Slide { Animation { { Bone }\n"
                 " AnimationKey { 2; 2; 0;3;1.5,0,0;;, 10;3;1.5,0,0;;; } } }\n");
    int32_t id = Scene_CreateEntity((folder / "skin.x").string().c_str(), "skin", 1);
    ASSERT_GE(id, 0) << Log();
    camera();
    ASSERT_EQ(Viewport_Clear(0, 0), 1);
    EXPECT_EQ(Scene_RenderEntity(id, nullptr, nullptr), 1);
    std::vector<uint32_t> pixels = frame();
    ASSERT_EQ(pixels.size(), 64u * 64u);
    auto white = [&](int x, int y) { return channel(pixels[size_t(y) * 64 + size_t(x)], 8) > 200; };
    EXPECT_TRUE(white(44, 32)) << "the quad moved right with its bone";
    EXPECT_FALSE(white(20, 32)) << "and left its modelled place";
}

// The skinned strip drawn blended by the device (all combinations, or those past two matrices
// under software vertex processing) and skinned in software gives the same picture.
class SkinnedStrip : public XEntityRender {
protected:
    void SetUp() override {
        XEntityRender::SetUp();
        folder.write("strip.x", xfixtures::SkinnedStrip());
    }

    // An entity on its own model, loaded now (each name a path of its own).
    int32_t create(const std::string& name) {
        if (!folder.exists(name))
            folder.write(name, xfixtures::SkinnedStrip());
        int32_t id = Scene_CreateEntity((folder / name).string().c_str(), name.c_str(), 1);
        EXPECT_GE(id, 0) << Log();
        return id;
    }

    static qx::XMeshContainer& container(int32_t id) {
        qx::ActorModelX* model = qx::UsedXModel(qx::TheEntities.Records[id].XModel);
        return *model->MeshContainers[0];
    }

    std::vector<uint32_t> draw(int32_t id) {
        camera();
        EXPECT_EQ(Viewport_Clear(0, 0), 1);
        // Off unless a pass asks for it, so the device refuses blends past its matrices.
        qx::CurrentDevice()->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
        EXPECT_EQ(Scene_UpdateEntity(id, 0), 1);
        EXPECT_EQ(Scene_RenderEntity(id, nullptr, nullptr), 1);
        return frame();
    }

    // Pixels whose colour differs by more than a little; edges may land a pixel apart.
    static int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            for (int shift : {16, 8, 0})
                if (std::abs(int(channel(a[i], shift)) - int(channel(b[i], shift))) > 24) {
                    ++count;
                    break;
                }
        return count;
    }

    static uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) {
        return pixels[size_t(y) * 64 + size_t(x)];
    }
};

TEST_F(SkinnedStrip, BlendedAndSoftwareSkinningDrawTheSamePixels) {
    REQUIRE_DEVICE();
    int32_t blended = create("strip.x");
    ASSERT_GE(blended, 0);
    qx::XMeshContainer& mc = container(blended);
    ASSERT_EQ(mc.Method, 0);
    EXPECT_EQ(mc.Influences, 3);
    EXPECT_EQ(mc.SubsetCount, 2); // one combination per material here
    EXPECT_EQ(mc.HardwareSubsets, 2);
    std::vector<uint32_t> byDevice = draw(blended);

    // The left quad is red, the right end bent down by B2 (green below its modelled place).
    EXPECT_GT(channel(at(byDevice, 12, 32), 16), 150u) << std::hex << at(byDevice, 12, 32);
    EXPECT_GT(channel(at(byDevice, 51, 40), 8), 150u) << std::hex << at(byDevice, 51, 40);
    EXPECT_EQ(at(byDevice, 51, 26) & 0xFFFFFF, kBackground & 0xFFFFFF);

    ASSERT_TRUE(d3d8gl::testhooks::LimitVertexBlendMatrices(qx::CurrentDevice(), 2));
    int32_t mixed = create("strip2.x");
    ASSERT_GE(mixed, 0);
    EXPECT_EQ(container(mixed).HardwareSubsets, 1) << "the three-bone combination needs more";
    std::vector<uint32_t> twoPasses = draw(mixed);
    DWORD softwareProcessing = 1;
    qx::CurrentDevice()->GetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, &softwareProcessing);
    EXPECT_EQ(softwareProcessing, 0u) << "switched off again after the second pass";

    int32_t software = create("strip3.x");
    qx::XMeshContainer& sc = container(software);
    sc.Mesh->Release();
    sc.Mesh = nullptr;
    sc.BoneCombinations->Release();
    sc.BoneCombinations = nullptr;
    ASSERT_EQ(qx::GenerateSoftwareMesh(sc), S_OK);
    std::vector<uint32_t> bySoftware = draw(software);

    // A model loaded while the device blended four draws whole when it blends two.
    std::vector<uint32_t> loweredLater = draw(blended);

    EXPECT_LE(differing(byDevice, bySoftware), 40);
    EXPECT_LE(differing(twoPasses, bySoftware), 40);
    EXPECT_LE(differing(byDevice, twoPasses), 40);
    EXPECT_LE(differing(loweredLater, bySoftware), 40);
}

TEST_F(SkinnedStrip, SphereMapAddsToBlendedMeshesOnly) {
    REQUIRE_DEVICE();
    d3dx::Image image(2, 2, 0xFF0000FFu); // blue everywhere: added, it shows on the green
    auto bytes = d3dx::encodeBmp(image, false);
    folder.write("env.bmp", std::string(bytes.begin(), bytes.end()));
    int32_t env = TextureFactory_LoadTextureFromFile((folder / "env.bmp").string().c_str(), "env",
                                                     -1, -1, 0, 0, 0);
    ASSERT_GT(env, 0);
    int32_t blended = create("strip.x");
    ASSERT_EQ(Entity_SetSphereMapping(blended, 1, env, 1), 1);
    std::vector<uint32_t> mapped = draw(blended);
    EXPECT_GT(channel(at(mapped, 51, 40), 0), 150u) << std::hex << at(mapped, 51, 40);
    EXPECT_LT(channel(at(mapped, 12, 32), 0), 80u) << "group 0 has no sphere map";
    EXPECT_EQ(qx::SphereMapActive, 0) << "switched off after the container";

    int32_t software = create("strip2.x");
    qx::XMeshContainer& sc = container(software);
    sc.Mesh->Release();
    sc.Mesh = nullptr;
    ASSERT_EQ(qx::GenerateSoftwareMesh(sc), S_OK);
    ASSERT_EQ(Entity_SetSphereMapping(software, 1, env, 1), 1);
    std::vector<uint32_t> plain = draw(software);
    EXPECT_LT(channel(at(plain, 51, 40), 0), 80u) << std::hex << at(plain, 51, 40);
}

} // namespace
