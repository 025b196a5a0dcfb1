// Render surfaces: drawing into a plain or cube render surface, reading it back through a
// texture, refusals, and a device loss that leaves them usable.
#include "resources/RenderSurfaces.h"
#include "resources/Textures.h"

#include "LibraryFixture.h"

#include <vector>

namespace {

// Both colours are opaque ARGB, but the probes compare them masked with 0xFFFFFF, because
// SampleCube drops the top byte.
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// A screen quad whose every pixel samples a cube texture in one direction.
struct CubeProbeVertex {
    float x, y, z, rhw;
    float u, v, w;
};
// Tells the device to read four position floats, then one texture coordinate set of three floats.
// That is the member order of CubeProbeVertex, so the struct and this code must change together.
constexpr DWORD kCubeProbeFvf = D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0);

class RenderSurfaces : public LibraryTest {
protected:
    // Fills the face of a cube render surface (or the plain one) with a colour.
    bool FillSurface(int32_t id, D3DCUBEMAP_FACES face, uint32_t colour) {
        // The 1 x 1 size is only a filler: StartRender writes the surface's own size into the
        // viewport, so the Clear below covers the whole face.
        D3DVIEWPORT8 viewport{0, 0, 1, 1, 0.0f, 1.0f};
        if (TextureFactory_StartRender(id, &viewport, face) != 1)
            return false;
        qx::CurrentDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1, 0);
        return TextureFactory_EndRender(id) == 1;
    }

    // The colour the cube texture of `id` shows in direction (0, 0, z), through a frame.
    uint32_t SampleCube(int32_t id, float z) {
        IDirect3DDevice8* device = qx::CurrentDevice();
        // Viewport_Clear begins the scene, so it has to come before the draw call, and
        // Viewport_Present has to follow it before the frame can be read.
        Viewport_Clear(0, 0);
        TextureFactory_ApplyCubeTexture(0, id);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        // With D3DCMP_ALWAYS the quad at depth 0.5 is drawn whatever the depth buffer holds.
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        // The stage passes the texture colour through unmodulated, so the pixel read back is the
        // texel itself.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetVertexShader(kCubeProbeFvf);
        // All four corners carry the same direction, so interpolation changes nothing: z = 1
        // samples the +Z face everywhere, z = -1 the -Z face.
        CubeProbeVertex quad[4] = {{0, 0, 0.5f, 1, 0, 0, z},
                                   {64, 0, 0.5f, 1, 0, 0, z},
                                   {0, 64, 0.5f, 1, 0, 0, z},
                                   {64, 64, 0.5f, 1, 0, 0, z}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(CubeProbeVertex));
        Viewport_Present(0, -1);
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        d3d8gl::GetLastFrame(window, pixels, width, height);
        // Reads pixel (32, 32), the middle of the 64 x 64 quad; in a frame 64 wide that is index
        // 32 * 64 + 32 = 2080. Without a frame the result is 0, which matches neither test colour.
        return pixels.empty() ? 0 : pixels[size_t(32) * width + 32] & 0xFFFFFFu;
    }
};

} // namespace

TEST_F(RenderSurfaces, CubeFacesShowWhatWasDrawn) {
    REQUIRE_DEVICE();
    int32_t cube = TextureFactory_CreateCubicRenderSurface(32, 0);
    ASSERT_GE(cube, 1);
    const TextureSlot& slot = qx::TheTextures.Textures.Records[cube];
    EXPECT_EQ(slot.Kind, kRenderSurfaceKind);
    EXPECT_STREQ(slot.Name, ("CubeRenderSurface" + std::to_string(cube)).c_str());
    EXPECT_STREQ(slot.FileName, "Internally created cube");
    EXPECT_TRUE(Logged("Successfully Cubic RenderSurface (32x32 format:22) created"));

    // Opposite faces get different colours, so a face argument that was ignored would show up as
    // the wrong colour in one of the two samples.
    ASSERT_TRUE(FillSurface(cube, D3DCUBEMAP_FACE_POSITIVE_Z, kGreen));
    ASSERT_TRUE(FillSurface(cube, D3DCUBEMAP_FACE_NEGATIVE_Z, kBlue));
    // EndRender does not reset the current surface; it still names the last one rendered to.
    EXPECT_EQ(qx::CurrentRenderSurface, cube);
    EXPECT_EQ(SampleCube(cube, 1), kGreen & 0xFFFFFFu);
    EXPECT_EQ(SampleCube(cube, -1), kBlue & 0xFFFFFFu);
}

TEST_F(RenderSurfaces, StartRenderWritesTheSurfaceSizeIntoTheViewport) {
    REQUIRE_DEVICE();
    int32_t id = TextureFactory_CreateRenderSurface(16, 8, 0);
    ASSERT_GE(id, 1);
    // Only the 1 x 1 size is replaced, by 16 x 8; the offset and depth range must come back as the
    // caller set them.
    D3DVIEWPORT8 viewport{3, 4, 1, 1, 0.25f, 0.75f};
    ASSERT_EQ(TextureFactory_StartRender(id, &viewport, D3DCUBEMAP_FACE_POSITIVE_X), 1);
    EXPECT_EQ(viewport.Width, 16u);
    EXPECT_EQ(viewport.Height, 8u);
    EXPECT_EQ(viewport.X, 3u);
    EXPECT_FLOAT_EQ(viewport.MaxZ, 0.75f);
    EXPECT_EQ(TextureFactory_EndRender(id), 1);
}

TEST_F(RenderSurfaces, CopyIntoAnOrdinaryTexture) {
    REQUIRE_DEVICE();
    int32_t id = TextureFactory_CreateRenderSurface(8, 8, 0);
    ASSERT_GE(id, 1);
    ASSERT_TRUE(FillSurface(id, D3DCUBEMAP_FACE_POSITIVE_X, 0xFFFF0000u));
    // The copy is half the source's width and height. A single flat colour keeps the expected
    // texel independent of how the picture is scaled.
    int32_t copy = TextureFactory_CreateTextureFromRenderSurface(id, 4, 4, 0);
    ASSERT_GE(copy, 1);
    const TextureSlot& slot = qx::TheTextures.Textures.Records[copy];
    EXPECT_EQ(slot.Kind, 0);
    EXPECT_STREQ(slot.Name, "");
    EXPECT_EQ(slot.Format, D3DFMT_R5G6B5);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(slot.Texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Full red keeps its top five bits: 255 >> 3 = 31, and 31 << 11 = 0xF800.
    EXPECT_EQ(*static_cast<uint16_t*>(locked.pBits), 0xF800); // red in R5G6B5
    slot.Texture->UnlockRect(0);
}

TEST_F(RenderSurfaces, RefusalsLeaveTheCurrentSurface) {
    REQUIRE_DEVICE();
    int32_t id = TextureFactory_CreateRenderSurface(8, 8, 0);
    int32_t other = TextureFactory_CreateRenderSurface(8, 8, 0);
    // Makes id the current surface, the value that must survive each refusal below.
    ASSERT_TRUE(FillSurface(id, D3DCUBEMAP_FACE_POSITIVE_X, kGreen));
    D3DVIEWPORT8 viewport{};

    int32_t plain = TextureFactory_GetNewTextureId();
    // Asking for an id does not mark the record, so it is marked here: the start is then refused
    // for the record's kind, not because the slot is free.
    qx::TheTextures.Textures.Records[plain].Used = 1;
    EXPECT_EQ(TextureFactory_StartRender(plain, &viewport, D3DCUBEMAP_FACE_POSITIVE_X), 0);
    EXPECT_TRUE(Logged("You are trying to render on a texture that is not a render to surface."));
    EXPECT_EQ(TextureFactory_StartRender(999, &viewport, D3DCUBEMAP_FACE_POSITIVE_X), 0);
    // Ending is refused for a surface that was never started, even though it is a valid render
    // surface.
    EXPECT_EQ(TextureFactory_EndRender(other), 0);
    EXPECT_EQ(TextureFactory_CreateTextureFromRenderSurface(plain, 4, 4, 0), 0);

    // Inside a frame the scene has begun: the start fails and says so.
    ASSERT_EQ(Viewport_Clear(0, 0), 1);
    EXPECT_EQ(TextureFactory_StartRender(other, &viewport, D3DCUBEMAP_FACE_POSITIVE_X), 0);
    EXPECT_TRUE(Logged("RenderSurface StartRender failed, because BeginScene was already called."));
    EXPECT_EQ(qx::CurrentRenderSurface, id);
    // Closes the frame opened by the Viewport_Clear above.
    Viewport_Present(0, -1);
}

TEST_F(RenderSurfaces, AlphaOnA16BitBackBufferGivesA1R5G5B5) {
    REQUIRE_DEVICE();
    // Only the stored parameters change, not the device, so the test depends on the surface format
    // being chosen from them.
    qx::TheDevice.PresentParams.BackBufferFormat = D3DFMT_R5G6B5;
    int32_t id = TextureFactory_CreateRenderSurface2(8, 8, 0, 1, 1, 0);
    ASSERT_GE(id, 1);
    EXPECT_EQ(qx::TheTextures.Textures.Records[id].Format, D3DFMT_A1R5G5B5);
}

TEST_F(RenderSurfaces, SurviveALostDevice) {
    REQUIRE_DEVICE();
    int32_t cube = TextureFactory_CreateCubicRenderSurface(16, 0);
    ASSERT_GE(cube, 1);
    // The record outlives the loss: its kind changes and its texture pointer is cleared, so a
    // start is refused until the reset.
    ASSERT_EQ(TextureFactory_OnLostAll(), 1);
    const TextureSlot* slot = &qx::TheTextures.Textures.Records[cube];
    EXPECT_EQ(slot->Kind, kRenderSurfaceLostKind);
    EXPECT_EQ(slot->CubeTexture, nullptr);
    D3DVIEWPORT8 viewport{};
    EXPECT_EQ(TextureFactory_StartRender(cube, &viewport, D3DCUBEMAP_FACE_POSITIVE_Z), 0);

    ASSERT_EQ(TextureFactory_OnResetAll(), 1);
    // The record is looked up again, so the checks do not rely on the array having stayed at the
    // same address.
    slot = &qx::TheTextures.Textures.Records[cube];
    EXPECT_EQ(slot->Kind, kRenderSurfaceKind);
    ASSERT_NE(slot->CubeTexture, nullptr);
    D3DSURFACE_DESC desc{};
    slot->CubeTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 16u);
    // The face is filled afresh before sampling; the test expects the size to come back after a
    // reset, not the old picture.
    ASSERT_TRUE(FillSurface(cube, D3DCUBEMAP_FACE_POSITIVE_Z, kGreen));
    EXPECT_EQ(SampleCube(cube, 1), kGreen & 0xFFFFFFu);
}
