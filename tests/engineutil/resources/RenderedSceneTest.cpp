// The library's first lit, textured picture: a texture from a bitmap, a material and a point
// light made through the exports, a mesh drawn with the device's own draw call, pixels probed.
#include "resources/Lights.h"
#include "resources/Materials.h"
#include "resources/Textures.h"

#include "LibraryFixture.h"

#include "D3DXMath.h"
#include "Image.h"

#include <vector>

namespace {

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

constexpr int kSize = 64;
constexpr uint32_t kBackground = 0xFF0000FFu;
constexpr uint32_t kKey = 0xFFFF00FFu;

// 4 x 4 texels: the top half red; the bottom half white on the left, the key colour on the right.
std::string writeTexture(const torvane::test::TempProgramFolder& folder) {
    d3dx::Image image(4, 4, 0xFFFF0000u);
    for (uint32_t y = 2; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            image.at(x, y) = x < 2 ? 0xFFFFFFFFu : kKey;
    auto bytes = d3dx::encodeBmp(image, false);
    folder.write("scene.bmp", std::string(bytes.begin(), bytes.end()));
    return (folder / "scene.bmp").string();
}

// The view's width at z = 5, split in two: the left half faces the light at the eye, the
// right half faces away from it.
std::vector<Vertex> mesh() {
    std::vector<Vertex> v;
    auto quad = [&](float x0, float x1, float nz, float u0, float u1) {
        Vertex a{x0, 5, 5, 0, 0, nz, u0, 0}, b{x1, 5, 5, 0, 0, nz, u1, 0};
        Vertex c{x0, -5, 5, 0, 0, nz, u0, 1}, d{x1, -5, 5, 0, 0, nz, u1, 1};
        v.insert(v.end(), {a, b, c, b, d, c});
    };
    quad(-5, 0, -1, 0, 0.5f);
    quad(0, 5, 1, 0.5f, 1);
    return v;
}

uint32_t channel(uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFF;
}

class RenderedScene : public LibraryTest {};

} // namespace

TEST_F(RenderedScene, LitTexturedAndAlphaTested) {
    REQUIRE_DEVICE();
    IDirect3DDevice8* device = qx::CurrentDevice();

    std::string file = writeTexture(folder);
    int32_t texture = TextureFactory_LoadTextureFromFile(file.c_str(), "scene", -1, -1, kKey, 0, 0);
    ASSERT_GE(texture, 1);
    int32_t material = MaterialFactory_CreateLightMaterial(1, 1, 1, 1, 0, "scene");
    D3DVECTOR eye{0, 0, 0};
    ASSERT_EQ(LightFactory_CreateQuickPointLight(&eye, 1, 1, 1, 1, 100, "lamp", 0), 1);

    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1, 1, 100);
    Viewport_SetBackground(0, kBackground);
    ASSERT_EQ(Viewport_Clear(0, 0), 1);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetMaterial(qx::MaterialById(material));
    TextureFactory_ApplyTexture(0, texture);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    std::vector<Vertex> vertices = mesh();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3),
                                      vertices.data(), sizeof(Vertex)),
              D3D_OK);
    EXPECT_EQ(Viewport_Present(0, HWND(0xFFFFFFFF)), 0);

    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(d3d8gl::GetLastFrame(window, pixels, width, height));
    ASSERT_EQ(width, kSize);
    auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; };

    uint32_t litRed = at(16, 16), unlitRed = at(48, 16), litWhite = at(16, 48), keyed = at(48, 48);
    // The texture's colours where they belong.
    EXPECT_GT(channel(litRed, 16), 150u);
    EXPECT_LT(channel(litRed, 8), 60u);
    EXPECT_LT(channel(litRed, 0), 60u);
    EXPECT_GT(channel(litWhite, 8), 150u);
    EXPECT_GT(channel(litWhite, 0), 150u);
    // The side facing the light is brighter than the side facing away.
    EXPECT_GT(channel(litRed, 16), channel(unlitRed, 16) + 80);
    // Keyed texels fail the alpha test: the background shows through.
    EXPECT_EQ(keyed & 0xFFFFFF, kBackground & 0xFFFFFF);
}
