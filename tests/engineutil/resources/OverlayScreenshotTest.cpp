// A 2D overlay with text over a lit 3D frame, as the game's heads-up display draws it: probed,
// and saved as a picture (kept in $TORVANE_SCREENSHOT_DIR when that is set).
#include "resources/Fonts.h"
#include "resources/FrameRateCounter.h"
#include "resources/Screen2D.h"

#include "LibraryFixture.h"

#include "D3DXMath.h"
#include "Image.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// The pixel positions probed below are worked out for this size.
constexpr int kWidth = 320, kHeight = 240;

// The layout has to match D3DFVF_XYZ | D3DFVF_DIFFUSE: three floats, then a 32-bit colour as
// alpha, red, green, blue. That makes the stride 16 bytes.
struct ColouredVertex {
    float x, y, z;
    uint32_t colour;
};

class OverlayScreenshot : public LibraryTest {};

void drawTriangle(IDirect3DDevice8* device) {
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    // A 90 degree field of view shows 5 units up and down at depth 5. The corner (-4, -3) lands at
    // x = 160 - 96 = 64, y = 120 + 72 = 192, and the top at (160, 24), so the triangle covers the
    // picture's centre.
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, float(kWidth) / kHeight, 1, 100);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // The vertices have no normals, so their own colours are used unlit. With culling off, their
    // winding doesn't matter.
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, nullptr);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ColouredVertex triangle[3] = {{-4, -3, 5, 0xFF2040C0u},
                                  {4, -3, 5, 0xFF20C040u},
                                  {0, 4, 5, 0xFFC04020u}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColouredVertex));
}

} // namespace

TEST_F(OverlayScreenshot, HudOverA3DFrame) {
    if (!CreateDevice(kWidth, kHeight))
        GTEST_SKIP() << "no Direct3D-8-style device on this machine yet";
    IDirect3DDevice8* device = qx::CurrentDevice();
    int32_t hud = TextureFont_Create("hud", "DejaVu Sans", 12, 1);
    int32_t label = NormalFont_Create("label", "DejaVu Sans", 10, 0, 0, 0);
    // No corner of the triangle has this colour, so the probe at the centre can tell the two
    // apart.
    Viewport_SetBackground(0, 0xFF101020u);
    Screen2D_Init();

    ASSERT_EQ(Viewport_Clear(0, 0), 1);
    drawTriangle(device);
    // The pass keeps the caller's blending, and texts drawn with it keep the pass's states.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Screen2D_Start();
    Screen2D_DrawFilledBox(0, 200, 320, 240, 0xFF303030u, 0xFF303030u, 0xFF000000u, 0xFF000000u);
    Screen2D_DrawBox(8, 40, 150, 90, 0xFFFFFF00u);
    Screen2D_DrawLine(8, 100, 150, 100, 0xFFFF0000u, 0xFF0000FFu);
    Screen2D_DrawFilledCircle(280, 60, 20, 24, 0xFF00C0FFu);
    TextureFont_Render(hud, 14, 46, "Gold 1250\nWood 80", 0xFFFFFF00u);
    NormalFont_Render(label, 10, 212, "Turn 7 - Player 1", 0xFFFFFFFFu);
    Screen2D_End();
    TextureFactory_WriteFrameRate(60);
    // The picture is read back after this, as the last frame presented.
    Viewport_Present(0, -1);

    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(d3d8gl::GetLastFrame(window, pixels, width, height));
    // Pixels are stored row by row. Alpha is masked off, so only the colour is compared.
    auto at = [&](int x, int y) { return pixels[size_t(y) * width + x] & 0xFFFFFFu; };
    EXPECT_EQ(at(160, 120) == 0x101020u, false);  // the triangle
    EXPECT_EQ(at(8, 60), 0xFFFF00u);               // the box's left edge
    EXPECT_EQ(at(280, 60) & 0xFFFF, 0xC0FFu);      // the filled circle
    // Glyph edges are blended and their shapes vary, so the test counts bright pixels instead of
    // probing single ones.
    int yellowText = 0, whiteLabel = 0;
    // The range stays inside the box's yellow outline, so that isn't counted. Red and green must
    // reach 0xF0, which the triangle's colours, at most 0xC0, can't; the limit on blue keeps white
    // out.
    for (int y = 46; y < 90; ++y)
        for (int x = 14; x < 150; ++x)
            yellowText += (at(x, y) & 0xF0F000) == 0xF0F000 && (at(x, y) & 0xFF) < 0x40;
    // The band behind the label is at most 0x30 grey, so only the text can reach 0xF0 in all three
    // channels.
    for (int y = 205; y < 235; ++y)
        for (int x = 10; x < 200; ++x)
            whiteLabel += (at(x, y) & 0xF0F0F0) == 0xF0F0F0;
    EXPECT_GT(yellowText, 30);
    EXPECT_GT(whiteLabel, 30);

    d3dx::Image image{uint32_t(width), uint32_t(height)};
    // Makes each pixel opaque, whatever alpha the frame came with.
    for (size_t i = 0; i < pixels.size(); ++i)
        image.pixels[i] = pixels[i] | 0xFF000000u;
    auto bytes = d3dx::encodeBmp(image, false);
    folder.write("overlay.bmp", std::string(bytes.begin(), bytes.end()));
    if (const char* keep = std::getenv("TORVANE_SCREENSHOT_DIR"))
        d3dx::writeFileBytes((std::filesystem::path(keep) / "overlay.bmp").string(), bytes);
}
