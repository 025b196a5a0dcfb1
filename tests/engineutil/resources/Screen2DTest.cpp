// The 2D pass: batch merging, the 900-vertex flush, circles, queued texts and the states the
// pass leaves behind; pictures probed in a real frame.
#include "resources/Fonts.h"
#include "resources/Screen2D.h"
#include "resources/Textures.h"

#include "LibraryFixture.h"

#include "Image.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Fixture for the 2D pass. Tests either inspect the counters and arrays of TheScreen2D between
// Start and End, before the queued work is drawn, or draw between Viewport_Clear and Present and
// probe the pixels.
class Screen2D : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // At and Lit assume this width of 128. The skip returns from SetUp at once, so
        // Screen2D_Init does not run without a device.
        if (!CreateDevice(128, 128))
            GTEST_SKIP() << "no Direct3D-8-style device on this machine yet";
        Screen2D_Init();
        // Black background, so Lit can count every pixel that is not black as drawn.
        Viewport_SetBackground(0, 0xFF000000u);
    }

    // The name serves as both file name and texture name, so two textures in one test need
    // different names.
    int32_t SolidTexture(const char* name, uint32_t colour) {
        d3dx::Image image(4, 4, colour);
        auto bytes = d3dx::encodeBmp(image, false);
        std::string file = std::string(name) + ".bmp";
        folder.write(file, std::string(bytes.begin(), bytes.end()));
        return TextureFactory_LoadTextureFromFile((folder / file).string().c_str(), name, -1, -1,
                                                  0, 0, 0);
    }

    std::vector<uint32_t> Present() {
        Viewport_Present(0, -1);
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        d3d8gl::GetLastFrame(window, pixels, width, height);
        return pixels;
    }

    // The row stride is fixed at 128: At(pixels, 12, 4) reads index 4 * 128 + 12 = 524. The frame
    // must not be empty.
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
        return pixels[size_t(y) * 128 + x] & 0xFFFFFFu;
    }

    // Counts the non-black pixels in rows top up to, but not including, bottom.
    static int Lit(const std::vector<uint32_t>& pixels, int top, int bottom) {
        int lit = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 128; ++x)
                lit += (At(pixels, x, y) & 0xFFFFFF) != 0;
        return lit;
    }
};

} // namespace

TEST_F(Screen2D, AlternatingTexturesMakeABatchEachAndThe151stCallFlushes) {
    int32_t red = SolidTexture("red", 0xFFFF0000u), green = SolidTexture("green", 0xFF00FF00u);
    ASSERT_GE(red, 1);
    Viewport_Clear(0, 0);
    Screen2D_Start();
    // Lays 8-pixel cells in 10 columns and 15 rows, reaching x = 80 and y = 120. Neighbouring
    // calls differ in texture, so none can merge, and at six vertices a quad the 150 calls fill
    // all 900 vertices.
    for (int i = 0; i < 150; ++i)
        Screen2D_DrawTexture(float(i % 10) * 8, float(i / 10) * 8, float(i % 10) * 8 + 8,
                             float(i / 10) * 8 + 8, ~0u, ~0u, ~0u, ~0u, 0, 0, 1, 1,
                             i % 2 ? green : red);
    EXPECT_EQ(qx::TheScreen2D.BatchCount, 150);
    EXPECT_EQ(qx::TheScreen2D.VertexCount, 900);
    // Lies to the right of the grid, so its pixel can only come from this call.
    Screen2D_DrawTexture(100, 100, 108, 108, ~0u, ~0u, ~0u, ~0u, 0, 0, 1, 1, red);
    // Drawn and opened again before the call returned.
    EXPECT_EQ(qx::TheScreen2D.BatchCount, 0);
    EXPECT_TRUE(qx::Screen2DPassOpen());
    Screen2D_End();
    auto pixels = Present();
    // Cell 0 spans 0 to 8 and is red, cell 1 spans 8 to 16 and is green; both probes hit cell
    // centres.
    EXPECT_EQ(At(pixels, 4, 4), 0xFF0000u);
    EXPECT_EQ(At(pixels, 12, 4), 0x00FF00u);
    EXPECT_EQ(At(pixels, 104, 104), 0xFF0000u); // the 151st quad went with the flush
}

TEST_F(Screen2D, LinesMergeStripsAndFansNever) {
    Screen2D_Start();
    for (int i = 0; i < 100; ++i)
        Screen2D_DrawLine(0, float(i), 10, float(i), ~0u, ~0u);
    ASSERT_EQ(qx::TheScreen2D.BatchCount, 1);
    // Batches are counted from 1, so Batches[1] is the first one; Vertices and Texts start at 0.
    EXPECT_EQ(qx::TheScreen2D.Batches[1].PrimitiveCount, 100);
    // Each box outline keeps its own batch, while the two points share one: 1 for the lines, 2 for
    // the boxes and 1 for the points make 4.
    Screen2D_DrawBox(0, 0, 5, 5, ~0u);
    Screen2D_DrawBox(0, 0, 5, 5, ~0u);
    Screen2D_DrawPoint(1, 1, ~0u);
    Screen2D_DrawPoint(2, 2, ~0u);
    EXPECT_EQ(qx::TheScreen2D.BatchCount, 4);
    EXPECT_EQ(qx::TheScreen2D.Batches[4].PrimitiveCount, 2);
    Screen2D_End();
}

TEST_F(Screen2D, CircleOfFourSegmentsClosesOnItself) {
    Screen2D_Start();
    Screen2D_DrawCircle(50, 50, 10, 4, ~0u);
    // Four segments need five vertices, since the last repeats the first to close the outline.
    ASSERT_EQ(qx::TheScreen2D.VertexCount, 5);
    EXPECT_EQ(qx::TheScreen2D.Batches[1].PrimitiveCount, 4);
    // Steps of 90 degrees around (50, 50) with radius 10, starting on the right; y grows
    // downwards, so the second point (50, 60) is at the bottom.
    const float expected[5][2] = {{60, 50}, {50, 60}, {40, 50}, {50, 40}, {60, 50}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(qx::TheScreen2D.Vertices[i].X, expected[i][0], 0.01f) << i;
        EXPECT_NEAR(qx::TheScreen2D.Vertices[i].Y, expected[i][1], 0.01f) << i;
    }
    Screen2D_End();
}

TEST_F(Screen2D, OversizedCallsAreSplitOrCutNeverOverflow) {
    Screen2D_Start();
    // Puts vertices in the buffer first, so the huge circle meets one that is already in use.
    for (int i = 0; i < 140; ++i)
        Screen2D_DrawFilledBox(0, 0, 1, 1, ~0u, ~0u, ~0u, ~0u);
    Screen2D_DrawFilledCircle(60, 60, 30, 50000, ~0u);
    EXPECT_LE(qx::TheScreen2D.VertexCount, qx::kScreen2DMaxVertices);
    Screen2D_End();

    int32_t font = TextureFont_Create("hud", "DejaVu Sans", 8, 0);
    Screen2D_Start();
    for (int i = 0; i < qx::kScreen2DMaxBatches + 5; ++i)
        Screen2D_AddInnerText(font, 0, 0, "x", ~0u);
    // Each text takes a batch of its own. Filling the table forces a flush, and the five texts
    // beyond the limit are what remains.
    EXPECT_EQ(qx::TheScreen2D.BatchCount, 5);
    std::string longText(3000, 'a');
    Screen2D_AddInnerText(font, 0, 0, longText.c_str(), ~0u);
    // The 3000 characters are cut to 1023, leaving room for the terminator.
    EXPECT_EQ(std::strlen(qx::TheScreen2D.Texts[qx::TheScreen2D.TextCount - 1].Text), 1023u);
    Screen2D_End();
}

TEST_F(Screen2D, EndWithoutBatchesChangesNoStateAndAFullEndRestoresDepth) {
    IDirect3DDevice8* device = qx::CurrentDevice();
    // A value the pass does not set itself, so any state change by an empty End would be noticed.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    Screen2D_Start();
    EXPECT_EQ(Screen2D_End(), 1);
    DWORD value = 0;
    device->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_GREATER));

    // One point is enough to make End draw. It then leaves the depth states at fixed values,
    // LESSEQUAL and writing on, and does not bring back the GREATER set above.
    Screen2D_Start();
    Screen2D_DrawPoint(1, 1, ~0u);
    Screen2D_End();
    device->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_LESSEQUAL));
    device->GetRenderState(D3DRS_ZWRITEENABLE, &value);
    EXPECT_EQ(value, 1u);
}

TEST_F(Screen2D, TextureIdMinusOneKeepsWhatStageZeroHolds) {
    int32_t red = SolidTexture("red", 0xFFFF0000u);
    IDirect3DTexture8* held = nullptr;
    TextureFactory_GetDXTexture(red, &held);
    TextureFactory_ApplyTexture(0, red);
    Viewport_Clear(0, 0);
    Screen2D_Start();
    Screen2D_DrawTexture(0, 0, 16, 16, ~0u, ~0u, ~0u, ~0u, 0, 0, 1, 1, -1);
    Screen2D_End();
    IDirect3DBaseTexture8* bound = nullptr;
    qx::CurrentDevice()->GetTexture(0, &bound);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture8*>(held));
    // GetTexture adds a reference for the caller, which has to be given back.
    if (bound)
        bound->Release();
    EXPECT_EQ(At(Present(), 8, 8), 0xFF0000u);
}

TEST_F(Screen2D, QueuedTextsAloneAreDrawnAtTheEnd) {
    int32_t texture = TextureFont_Create("hud", "DejaVu Sans", 12, 0);
    int32_t gdi = NormalFont_Create("label", "DejaVu Sans", 12, 0, 0, 0);
    Viewport_Clear(0, 0);
    Screen2D_Start();
    // Inside an open pass the text is only queued, and the call returns 0.
    EXPECT_EQ(TextureFont_Render(texture, 4, 4, "Torvane", 0xFFFFFFFFu), 0);
    EXPECT_EQ(NormalFont_Render(gdi, 4, 60, "Torvane", 0xFFFFFFFFu), 0);
    EXPECT_EQ(qx::TheScreen2D.BatchCount, 2);
    Screen2D_End();
    auto pixels = Present();
    // The bands of rows do not overlap, so each text is proved separately. The threshold is loose
    // because the exact glyph pixels depend on the font.
    EXPECT_GT(Lit(pixels, 0, 40), 20);
    EXPECT_GT(Lit(pixels, 56, 100), 20);
}

TEST_F(Screen2D, AShapeAfterATextBindsItsTextureAgain) {
    int32_t red = SolidTexture("red", 0xFFFF0000u);
    int32_t font = TextureFont_Create("hud", "DejaVu Sans", 12, 0);
    Viewport_Clear(0, 0);
    Screen2D_Start();
    Screen2D_DrawTexture(0, 0, 16, 16, ~0u, ~0u, ~0u, ~0u, 0, 0, 1, 1, red);
    // Drawing the text binds another texture between two shapes that share one, so the pass must
    // not assume red is still bound for the second shape.
    TextureFont_Render(font, 40, 40, "A", ~0u);
    Screen2D_DrawTexture(0, 100, 16, 116, ~0u, ~0u, ~0u, ~0u, 0, 0, 1, 1, red);
    Screen2D_End();
    EXPECT_EQ(At(Present(), 8, 108), 0xFF0000u);
}

TEST_F(Screen2D, PointsLinesAndBoxesOfOnePassAllReachTheFrame) {
    Viewport_Clear(0, 0);
    Screen2D_Start();
    Screen2D_DrawLine(10, 20, 60, 20, 0xFF00FF00u, 0xFF00FF00u);
    Screen2D_DrawPoint(30, 50, 0xFFFF0000u);
    Screen2D_DrawPoint(90, 50, 0xFFFF0000u);
    Screen2D_DrawBox(10, 80, 60, 110, 0xFF0000FFu);
    Screen2D_End();
    auto pixels = Present();
    EXPECT_EQ(At(pixels, 35, 20), 0x00FF00u);
    EXPECT_EQ(At(pixels, 30, 50), 0xFF0000u);
    EXPECT_EQ(At(pixels, 90, 50), 0xFF0000u);
    // The pixel next to the point stays black: a point covers one pixel and is not joined to the
    // other by a line.
    EXPECT_EQ(At(pixels, 31, 50), 0x000000u);
    // On the box's left edge, halfway between y = 80 and y = 110.
    EXPECT_EQ(At(pixels, 10, 95), 0x0000FFu);
}
