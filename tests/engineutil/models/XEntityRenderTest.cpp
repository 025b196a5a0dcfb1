// X entities drawn through the exports on the headless device, probed pixel by pixel.
#include "models/Entities.h"

#include "XFixtures.h"
#include "resources/LibraryFixture.h"

#include "D3DXMath.h"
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

} // namespace
