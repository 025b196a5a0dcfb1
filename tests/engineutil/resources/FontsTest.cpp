// Fonts: texture fonts' glyph textures and scale, the kinds' results, line ends, extents, the
// depth-test sequence, and unloading.
#include "resources/Fonts.h"
#include "resources/Screen2D.h"
#include "resources/Textures.h"

#include "LibraryFixture.h"

#include <vector>

namespace {

class Fonts : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        if (!CreateDevice(256, 128))
            GTEST_SKIP() << "no Direct3D-8-style device on this machine yet";
        Viewport_SetBackground(0, 0xFF000000u);
    }

    // Rows and columns of the frame that hold any light pixel.
    struct Ink {
        int top = -1, bottom = -1, left = -1, right = -1;
    };
    Ink Draw(int32_t font, float x, float y, const char* text) {
        Viewport_Clear(0, 0);
        TextureFont_Render(font, x, y, text, 0xFFFFFFFFu);
        Viewport_Present(0, -1);
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        d3d8gl::GetLastFrame(window, pixels, width, height);
        Ink ink;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                if ((pixels[size_t(py) * width + px] & 0xFF) > 96) {
                    if (ink.top < 0)
                        ink.top = py;
                    ink.bottom = py;
                    ink.left = ink.left < 0 ? px : std::min(ink.left, px);
                    ink.right = std::max(ink.right, px);
                }
        return ink;
    }
};

} // namespace

TEST_F(Fonts, TwelvePointsGetA256TextureNamedAfterIt) {
    int32_t font = TextureFont_Create("hud", "DejaVu Sans", 12, 0);
    EXPECT_EQ(font, 0); // the first font record
    int32_t texture = TextureFont_GetTexture(font);
    ASSERT_GE(texture, 2);
    const TextureSlot& slot = qx::TheTextures.Textures.Records[texture];
    EXPECT_EQ(slot.Width, 256);
    EXPECT_EQ(slot.Format, D3DFMT_A4R4G4B4);
    EXPECT_EQ(std::string(slot.Name),
              "TextureFont " + std::to_string(texture) + " (DejaVu Sans)");
    EXPECT_STREQ(slot.FileName, "nofilename");
    EXPECT_EQ(TextureFont_GetFontFromName("HUD"), font);
}

TEST_F(Fonts, SmallDevicesGetATextScaleAndDrawGlyphsLarger) {
    qx::TheDevice.DeviceCaps.MaxTextureWidth = 512;
    int32_t scaled = TextureFont_Create("big", "DejaVu Sans", 48, 0);
    const GlyphFont& glyphs = *qx::TheFonts.Fonts.Records[scaled].Glyphs;
    EXPECT_EQ(glyphs.TextureWidth, 512u);
    EXPECT_FLOAT_EQ(glyphs.TextScale, 0.5f);

    // The glyph rectangle is half size in the texture; on screen the "I" is drawn at full size.
    const float* bar = glyphs.Glyphs['I' - 32];
    float cellHeight = (bar[3] - bar[1]) * 512;
    Ink ink = Draw(scaled, 10, 10, "I");
    ASSERT_GE(ink.top, 0);
    EXPECT_GT(float(ink.bottom - ink.top), cellHeight * 1.2f);
    EXPECT_LE(ink.bottom, 10 + int(cellHeight * 2) + 1);
}

TEST_F(Fonts, KindsAnswerForThemselvesOnly) {
    int32_t texture = TextureFont_Create("hud", "DejaVu Sans", 12, 0);
    int32_t gdi = NormalFont_Create("label", "DejaVu Sans", 12, 1, 0, 7);
    ASSERT_GE(gdi, 1);
    EXPECT_EQ(TextureFont_Render(gdi, 0, 0, "x", ~0u), 1);
    EXPECT_EQ(NormalFont_Render(texture, 0, 0, "x", ~0u), 0);
    EXPECT_EQ(NormalFont_Render(gdi, 0, 0, nullptr, ~0u), 0);
    EXPECT_EQ(TextureFont_GetTexture(gdi), 0);
    EXPECT_EQ(TextureFont_Render3D(gdi, nullptr, "x", ~0u), 0);
    // Ids outside the table or free are refused with each export's own failure value.
    EXPECT_EQ(TextureFont_Render(99, 0, 0, "x", ~0u), 1);
    EXPECT_EQ(NormalFont_Render(-1, 0, 0, "x", ~0u), 0);
    EXPECT_EQ(TextureFont_Render3D(99, nullptr, "x", ~0u), 0);
    float w = 5, h = 5;
    EXPECT_EQ(TextureFont_GetExtent(99, "x", &w, &h), 1);
    EXPECT_EQ(w, 0);

    Viewport_Clear(0, 0);
    EXPECT_EQ(NormalFont_Render(gdi, 4, 4, "Torvane", ~0u), 1);
    Viewport_Present(0, -1);
}

TEST_F(Fonts, LineEndsStartAgainOneRowLowerAndExtentsCountLines) {
    int32_t font = TextureFont_Create("hud", "DejaVu Sans", 12, 0);
    float width = -1, height = -1;
    TextureFont_GetExtent(font, "", &width, &height);
    EXPECT_EQ(width, 0);
    ASSERT_GT(height, 10);
    float line = height, one = 0, two = 0;
    TextureFont_GetExtent(font, "AB\nA", &two, &height);
    TextureFont_GetExtent(font, "AB", &one, nullptr);
    EXPECT_EQ(height, 2 * line);
    EXPECT_EQ(two, one);

    Ink single = Draw(font, 20, 10, "H");
    Ink twoLines = Draw(font, 20, 10, "H\nH");
    EXPECT_EQ(twoLines.left, single.left);
    EXPECT_EQ(twoLines.right, single.right);
    EXPECT_NEAR(twoLines.bottom - single.bottom, line, 1.0);
}

TEST_F(Fonts, HighCharactersWithoutGlyphsAreSkipped) {
    int32_t font = TextureFont_Create("hud", "DejaVu Sans", 12, 0);
    Ink plain = Draw(font, 10, 10, "AB");
    Ink mixed = Draw(font, 10, 10, "A\xE4\xFF" "B");
    EXPECT_EQ(mixed.right, plain.right);
}

TEST_F(Fonts, RenderLeavesTheDepthTestAtLess) {
    int32_t font = TextureFont_Create("hud", "DejaVu Sans", 12, 0);
    Viewport_Clear(0, 0);
    EXPECT_EQ(TextureFont_Render(font, 0, 0, "x", ~0u), 1);
    DWORD value = 0;
    qx::CurrentDevice()->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_LESS));
    Viewport_Present(0, -1);
}

TEST_F(Fonts, ThreeDTextAndALostDevice) {
    int32_t font = TextureFont_Create("hud", "DejaVu Sans", 12, 0);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    Viewport_Clear(0, 0);
    EXPECT_EQ(TextureFont_Render3DBillboard2(font, &world, "3D", 4, 5, 6, ~0u, 2, 2), 1);
    D3DXMATRIX set;
    qx::CurrentDevice()->GetTransform(D3DTS_WORLD, &set);
    EXPECT_FLOAT_EQ(set._41, 8); // the copy's translation, scaled
    EXPECT_FLOAT_EQ(set._11, 2);
    Viewport_Present(0, -1);

    EXPECT_EQ(TextureFont_OnLostAll(), 1);
    EXPECT_EQ(qx::TheFonts.Fonts.Records[font].Glyphs->VertexBuffer, nullptr);
    EXPECT_EQ(TextureFont_OnResetAll(), 1);
    EXPECT_GE(Draw(font, 10, 10, "A").top, 10);
}

TEST_F(Fonts, ReleaseAllUnloadsFontsOnce) {
    TextureFont_Create("hud", "DejaVu Sans", 12, 0);
    NormalFont_Create("label", "DejaVu Sans", 12, 0, 0, 0);
    ReleaseAll();
    EXPECT_TRUE(Logged("FONT MANAGER: Destroying texture  #0"));
    EXPECT_TRUE(Logged("FONT MANAGER: Destroying texture  #1"));
    EXPECT_EQ(qx::TheFonts.Fonts.Count, 0);
    ReleaseAll();
}
