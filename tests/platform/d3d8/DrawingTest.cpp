#include "DeviceFixture.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

DWORD FloatBits(float value) {
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

} // namespace

class DrawingTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (!device)
            return;
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
    }

    std::vector<uint32_t> Finish() {
        device->EndScene();
        return PresentFrame();
    }

    // A screen-space rectangle as a two-triangle strip, corners clockwise on screen.
    void DrawScreenRect(float x1, float y1, float x2, float y2, D3DCOLOR color, float z = 0.5f) {
        ScreenVertex quad[4] = {{x1, y1, z, 1.0f, color, 0.0f, 0.0f},
                                {x2, y1, z, 1.0f, color, 1.0f, 0.0f},
                                {x1, y2, z, 1.0f, color, 0.0f, 1.0f},
                                {x2, y2, z, 1.0f, color, 1.0f, 1.0f}};
        device->SetVertexShader(kScreenFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)),
                  D3D_OK);
    }

    IDirect3DTexture8* MakeTexture(UINT w, UINT h, D3DFORMAT format,
                                   const std::vector<uint32_t>& argb) {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK);
        IDirect3DSurface8* level = nullptr;
        texture->GetSurfaceLevel(0, &level);
        IDirect3DSurface8* image = nullptr;
        device->CreateImageSurface(w, h, D3DFMT_A8R8G8B8, &image);
        D3DLOCKED_RECT locked{};
        image->LockRect(&locked, nullptr, 0);
        for (UINT y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &argb[y * w],
                        w * 4);
        image->UnlockRect();
        if (format == D3DFMT_A8R8G8B8) {
            EXPECT_EQ(device->CopyRects(image, nullptr, 0, level, nullptr), D3D_OK);
        } else {
            // Other formats are filled through a lock, as the loaders do.
            texture->LockRect(0, &locked, nullptr, 0);
            for (UINT y = 0; y < h; ++y)
                for (UINT x = 0; x < w; ++x) {
                    uint32_t c = argb[y * w + x];
                    uint16_t v = uint16_t(((c >> 28) & 15) << 12 | ((c >> 20) & 15) << 8 |
                                          ((c >> 12) & 15) << 4 | ((c >> 4) & 15));
                    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 2, &v,
                                2);
                }
            texture->UnlockRect(0);
        }
        image->Release();
        level->Release();
        return texture;
    }

    void SetCamera() {
        D3DMATRIX world = Identity(), view = Identity(), projection = Identity();
        // Camera at z = -5 looking along +z; a left-handed perspective with depth in [0, 1].
        view._43 = 5.0f;
        float zn = 1.0f, zf = 100.0f, scale = 1.0f / std::tan(0.5f);
        projection._11 = scale * float(kHeight) / float(kWidth);
        projection._22 = scale;
        projection._33 = zf / (zf - zn);
        projection._34 = 1.0f;
        projection._43 = -zn * zf / (zf - zn);
        projection._44 = 0.0f;
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }

    // Lights a white material with this one light, both sides of every triangle drawn.
    void LightWith(const D3DLIGHT8& light) {
        SetCamera();
        D3DMATERIAL8 material{};
        material.Diffuse = {1, 1, 1, 1};
        device->SetMaterial(&material);
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // A quad on the wall z = 0 from (x1, y1) to (x2, y2), its normal along z (-1: to the camera).
    void DrawWallQuad(float x1, float y1, float x2, float y2, float normalZ = -1) {
        LitVertex quad[4] = {{x1, y1, 0, 0, 0, normalZ},
                             {x1, y2, 0, 0, 0, normalZ},
                             {x2, y1, 0, 0, 0, normalZ},
                             {x2, y2, 0, 0, 0, normalZ}};
        device->SetVertexShader(kLitFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex)), D3D_OK);
    }
};

// A pixel probe that fails says both colours as they are written in the tests.
TEST(ColorNear, SaysBothColoursInHex) {
    EXPECT_EQ(std::string(ColorNear(0xFF2800FF, 0x00FF30).message()),
              "0x2800FF is not near 0x00FF30");
    EXPECT_TRUE(ColorNear(0xFF2800FF, 0x2A02FD));
}

TEST_F(DrawingTest, ScreenRectanglesCoverWholePixelsFromTheirCorner) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    DrawScreenRect(8.0f, 8.0f, 24.0f, 16.0f, 0xFF00FF00);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 8, 8), 0x00FF00));
    EXPECT_TRUE(ColorNear(At(frame, 23, 15), 0x00FF00));
    EXPECT_TRUE(ColorNear(At(frame, 7, 8), 0x000000));
    EXPECT_TRUE(ColorNear(At(frame, 24, 8), 0x000000));
    EXPECT_TRUE(ColorNear(At(frame, 8, 16), 0x000000));
}

TEST_F(DrawingTest, CullModeNamesTheWindingOnScreen) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    SetCamera();
    // Clockwise as seen from the camera: y up in the world is up on the screen.
    ColorVertex clockwise[3] = {
        {-1, -1, 0, 0xFFFF0000}, {0, 1, 0, 0xFFFF0000}, {1, -1, 0, 0xFFFF0000}};
    device->SetVertexShader(kColorFvf);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ColorVertex));
    std::vector<uint32_t> kept = Finish();
    EXPECT_TRUE(ColorNear(At(kept, kWidth / 2, kHeight / 2), 0xFF0000));

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ColorVertex));
    std::vector<uint32_t> culled = Finish();
    EXPECT_TRUE(ColorNear(At(culled, kWidth / 2, kHeight / 2), 0x000000));
}

TEST_F(DrawingTest, NearerSurfaceWinsTheDepthTest) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    DrawScreenRect(0, 0, 32, 48, 0xFFFF0000, 0.3f);
    DrawScreenRect(16, 0, 64, 48, 0xFF0000FF, 0.6f); // behind the red one where they overlap
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 20, 20), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, 40, 20), 0x0000FF));
}

TEST_F(DrawingTest, LitQuadIsBrighterFacingTheLight) {
    SetCamera();
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1}; // travelling away from the camera, onto the quads' fronts
    ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(device->LightEnable(0, TRUE), D3D_OK);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // A screen-space draw in between, which is never lit, must not lose the lights.
    DrawScreenRect(0, 0, 1, 1, 0xFF000000);
    DrawWallQuad(-2, -1, -0.2f, 1);     // facing the camera and the light
    DrawWallQuad(0.2f, -1, 2, 1, 1.0f); // facing away
    std::vector<uint32_t> frame = Finish();
    uint32_t lit = At(frame, kWidth / 4, kHeight / 2);
    uint32_t unlit = At(frame, 3 * kWidth / 4, kHeight / 2);
    EXPECT_GT(Brightness(lit), 600) << std::hex << lit;
    EXPECT_TRUE(ColorNear(unlit, 0x202020, 4)) << "ambient only";

    D3DLIGHT8 back{};
    ASSERT_EQ(device->GetLight(0, &back), D3D_OK);
    EXPECT_EQ(back.Direction.z, 1.0f);
    BOOL enabled = FALSE;
    device->GetLightEnable(0, &enabled);
    EXPECT_TRUE(enabled);
}

TEST_F(DrawingTest, TexturedQuadShowsItsTexels) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DTexture8* texture =
        MakeTexture(2, 2, D3DFMT_A8R8G8B8, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    device->SetTexture(0, texture);
    DrawScreenRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 5, 5), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, kWidth - 5, 5), 0x00FF00));
    EXPECT_TRUE(ColorNear(At(frame, 5, kHeight - 5), 0x0000FF));
    EXPECT_TRUE(ColorNear(At(frame, kWidth - 5, kHeight - 5), 0xFFFFFF));
    device->SetTexture(0, nullptr);
    texture->Release();
}

// Stages are sent to GL only where they changed; a texture made or filled between two draws is
// bound to a unit on the way and must not take the place of the texture the stage holds.
TEST_F(DrawingTest, TexturesMadeBetweenDrawsLeaveTheStagesTextures) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DTexture8* red = MakeTexture(1, 1, D3DFMT_A8R8G8B8, {0xFFFF0000});
    device->SetTexture(0, red);
    DrawScreenRect(0, 0, 16, 16, 0xFFFFFFFF);
    IDirect3DTexture8* green = MakeTexture(1, 1, D3DFMT_A8R8G8B8, {0xFF00FF00});
    DrawScreenRect(16, 0, 32, 16, 0xFFFFFFFF);
    device->SetTexture(0, green);
    DrawScreenRect(32, 0, 48, 16, 0xFFFFFFFF);
    device->SetTexture(0, nullptr);
    green->Release();
    IDirect3DTexture8* blue = MakeTexture(1, 1, D3DFMT_A8R8G8B8, {0xFF0000FF});
    device->SetTexture(0, red);
    DrawScreenRect(48, 0, 64, 16, 0xFFFFFFFF);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 8, 8), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, 24, 8), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, 40, 8), 0x00FF00));
    EXPECT_TRUE(ColorNear(At(frame, 56, 8), 0xFF0000));
    device->SetTexture(0, nullptr);
    blue->Release();
    red->Release();
}

TEST_F(DrawingTest, StageOperationsCombineTextureDiffuseAndFactor) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DTexture8* texture = MakeTexture(1, 1, D3DFMT_A8R8G8B8, {0xFF808080});
    device->SetTexture(0, texture);
    // Modulate: grey texel times the yellow vertex colour.
    DrawScreenRect(0, 0, 16, 16, 0xFFFFFF00);
    // Select the texture factor.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FFFF);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    DrawScreenRect(16, 0, 32, 16, 0xFFFFFF00);
    // Add in stage 1 the diffuse colour to the factor.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    DrawScreenRect(32, 0, 48, 16, 0xFF400000);
    // ADDSMOOTH: a + b - a * b of the factor (0, 0.5, 1) and the diffuse colour (0.5, 0.5, 0.5).
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADDSMOOTH);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF0080FF);
    DrawScreenRect(0, 16, 16, 32, 0xFF808080);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // Without a texture, modulate gives the diffuse colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTexture(0, nullptr);
    DrawScreenRect(48, 0, 64, 16, 0xFF123456);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 8, 8), 0x808000));
    EXPECT_TRUE(ColorNear(At(frame, 24, 8), 0x00FFFF));
    EXPECT_TRUE(ColorNear(At(frame, 40, 8), 0x40FFFF));
    EXPECT_TRUE(ColorNear(At(frame, 56, 8), 0x123456));
    EXPECT_TRUE(ColorNear(At(frame, 8, 24), 0x80BFFF));
    texture->Release();
}

TEST_F(DrawingTest, AlphaTestDropsTransparentTexels) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // 16-bit texture with alpha: left texel opaque red, right texel fully transparent green.
    IDirect3DTexture8* texture = MakeTexture(2, 1, D3DFMT_A4R4G4B4, {0xFFFF0000, 0x0000FF00});
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    DrawScreenRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 10, 10), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, kWidth - 10, 10), 0x000000));
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DrawingTest, BlendingMixesWithTheTarget) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    DrawScreenRect(0, 0, kWidth, kHeight, 0xFF0000FF, 0.9f);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawScreenRect(0, 0, 32, kHeight, 0x80FF0000, 0.1f);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 10, 10), 0x80007F, 3));
    EXPECT_TRUE(ColorNear(At(frame, 50, 10), 0x0000FF));
}

TEST_F(DrawingTest, IndexedDrawFromBuffersUsesTheBaseVertex) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf,
                                         D3DPOOL_MANAGED, &vertices),
              D3D_OK);
    ScreenVertex* v = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, reinterpret_cast<BYTE**>(&v), 0), D3D_OK);
    // Four unused vertices, then the quad.
    for (int i = 0; i < 4; ++i)
        v[i] = {0, 0, 0.5f, 1, 0xFFFF0000, 0, 0};
    v[4] = {32, 0, 0.5f, 1, 0xFF00FF00, 0, 0};
    v[5] = {64, 0, 0.5f, 1, 0xFF00FF00, 0, 0};
    v[6] = {32, 48, 0.5f, 1, 0xFF00FF00, 0, 0};
    v[7] = {64, 48, 0.5f, 1, 0xFF00FF00, 0, 0};
    vertices->Unlock();
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices),
              D3D_OK);
    uint16_t* idx = nullptr;
    indices->Lock(0, 0, reinterpret_cast<BYTE**>(&idx), 0);
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(idx, quad, sizeof quad);
    indices->Unlock();

    device->SetVertexShader(kScreenFvf);
    device->SetStreamSource(0, vertices, sizeof(ScreenVertex));
    device->SetIndices(indices, 4);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    // An index past the end of the buffer is refused, not read.
    device->SetIndices(indices, 5);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // Rewritten indices count from the next draw on, though the range drawn stays the same.
    device->SetIndices(indices, 4);
    indices->Lock(0, 0, reinterpret_cast<BYTE**>(&idx), 0);
    idx[5] = 4;
    indices->Unlock();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    indices->Lock(0, 0, reinterpret_cast<BYTE**>(&idx), 0);
    idx[5] = 3;
    indices->Unlock();
    // From memory, the stated range is all that is known: an index outside it is refused.
    ScreenVertex inMemory[3] = {};
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 2, quad, D3DFMT_INDEX16,
                                             inMemory, sizeof(ScreenVertex)),
              D3DERR_INVALIDCALL);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 48, 24), 0x00FF00));
    EXPECT_TRUE(ColorNear(At(frame, 16, 24), 0x000000));

    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    vertices->Release();
    indices->Release();
}

TEST_F(DrawingTest, RenderTargetTextureCanBeDrawnWith) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* depth = nullptr;
    device->GetRenderTarget(&back);
    device->GetDepthStencilSurface(&depth);
    ASSERT_EQ(device->SetRenderTarget(surface, nullptr), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawScreenRect(0, 0, 16, 8, 0xFFFFFF00); // top half yellow
    ASSERT_EQ(device->SetRenderTarget(back, depth), D3D_OK);
    back->Release();
    depth->Release();
    device->SetTexture(0, target);
    DrawScreenRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 10, 5), 0xFFFF00));
    EXPECT_TRUE(ColorNear(At(frame, 10, kHeight - 5), 0x000000));
    device->SetTexture(0, nullptr);
    surface->Release();
    target->Release();
}

TEST_F(DrawingTest, CompressedTextureDecodesOnTheDevice) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 16); // two 8-byte blocks per row of blocks
    // Block 0 all colour 0 (red), block 1 all colour 1 (blue).
    const uint8_t blocks[16] = {0x00, 0xF8, 0x1F, 0x00, 0,    0,    0,    0,
                                0x00, 0xF8, 0x1F, 0x00, 0x55, 0x55, 0x55, 0x55};
    std::memcpy(locked.pBits, blocks, sizeof blocks);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    device->SetTexture(0, texture);
    DrawScreenRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 10, 20), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, kWidth - 10, 20), 0x0000FF));
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DrawingTest, CubeTextureIsSampledByDirection) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    const uint32_t colors[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = colors[face];
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    struct DirectionVertex {
        float x, y, z, rhw;
        float s, t, r;
    };
    auto quad = [](float x1, float x2, float s, float t, float r) {
        std::vector<DirectionVertex> v = {{x1, 0, 0.5f, 1, s, t, r},
                                          {x2, 0, 0.5f, 1, s, t, r},
                                          {x1, kHeight, 0.5f, 1, s, t, r},
                                          {x2, kHeight, 0.5f, 1, s, t, r}};
        return v;
    };
    device->SetTexture(0, cube);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    auto left = quad(0, 32, 1, 0, 0);    // +x
    auto right = quad(32, 64, 0, 0, -1); // -z
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, left.data(), sizeof(DirectionVertex));
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, right.data(), sizeof(DirectionVertex));
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 10, 20), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, 50, 20), 0xFF00FF));
    device->SetTexture(0, nullptr);
    cube->Release();
}

TEST_F(DrawingTest, TextureTransformTranslatesTwoDimensionalCoordinates) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DTexture8* texture = MakeTexture(2, 1, D3DFMT_A8R8G8B8, {0xFFFF0000, 0xFF0000FF});
    device->SetTexture(0, texture);
    // Direct3D puts the translation of (u, v) in the third row.
    D3DMATRIX shift = Identity();
    shift._31 = 0.5f;
    device->SetTransform(D3DTS_TEXTURE0, &shift);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // Screen-space vertices skip the texture transform, as in Direct3D.
    DrawScreenRect(0, 0, kWidth, kHeight / 2, 0xFFFFFFFF);
    struct TexturedVertex {
        float x, y, z;
        float u, v;
    };
    TexturedVertex quad[4] = {
        {-1, -1, 0, 0, 0}, {-1, 0, 0, 0, 1}, {1, -1, 0, 1, 0}, {1, 0, 0, 1, 1}};
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1); // identity transforms: clip space
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedVertex));
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 10, 10), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, 10, kHeight - 10), 0x0000FF));
    EXPECT_TRUE(ColorNear(At(frame, kWidth - 10, kHeight - 10), 0xFF0000));
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DrawingTest, StencilMasksLaterDrawing) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    DrawScreenRect(0, 0, 32, kHeight, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    DrawScreenRect(0, 0, kWidth, kHeight, 0xFF00FF00);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 10, 20), 0x00FF00));
    EXPECT_TRUE(ColorNear(At(frame, 50, 20), 0x000000));
}

TEST_F(DrawingTest, FogFadesDistantGeometryToTheFogColour) {
    SetCamera();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    float start = 6.0f, end = 20.0f;
    DWORD startBits, endBits;
    std::memcpy(&startBits, &start, 4);
    std::memcpy(&endBits, &end, 4);
    device->SetRenderState(D3DRS_FOGSTART, startBits);
    device->SetRenderState(D3DRS_FOGEND, endBits);
    device->SetVertexShader(kColorFvf);
    // Left quad 5 units from the camera (no fog), right quad 25 units (all fog).
    ColorVertex nearQuad[4] = {{-3, -2, 0, 0xFFFF0000},
                               {-3, 2, 0, 0xFFFF0000},
                               {-0.2f, -2, 0, 0xFFFF0000},
                               {-0.2f, 2, 0, 0xFFFF0000}};
    ColorVertex farQuad[4] = {{1, -10, 20, 0xFFFF0000},
                              {1, 10, 20, 0xFFFF0000},
                              {15, -10, 20, 0xFFFF0000},
                              {15, 10, 20, 0xFFFF0000}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nearQuad, sizeof(ColorVertex));
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, farQuad, sizeof(ColorVertex));
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, kWidth / 4, kHeight / 2), 0xFF0000, 8));
    EXPECT_TRUE(ColorNear(At(frame, 7 * kWidth / 8, kHeight / 2), 0x0000FF, 8));
}

TEST_F(DrawingTest, ClipPlaneCutsInWorldSpace) {
    SetCamera();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const float keepRight[4] = {1, 0, 0, 0}; // x >= 0
    ASSERT_EQ(device->SetClipPlane(0, keepRight), D3D_OK);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    device->SetVertexShader(kColorFvf);
    ColorVertex quad[4] = {{-3, -2, 0, 0xFF00FF00},
                           {-3, 2, 0, 0xFF00FF00},
                           {3, -2, 0, 0xFF00FF00},
                           {3, 2, 0, 0xFF00FF00}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, kWidth / 4, kHeight / 2), 0x000000));
    EXPECT_TRUE(ColorNear(At(frame, 3 * kWidth / 4, kHeight / 2), 0x00FF00));
    float back[4] = {};
    device->GetClipPlane(0, back);
    EXPECT_EQ(back[0], 1.0f);
}

TEST_F(DrawingTest, StateBlocksRecordCaptureAndApply) {
    DWORD recorded = 0;
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    ASSERT_EQ(device->EndStateBlock(&recorded), D3D_OK);
    DWORD value = 0;
    device->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_LESSEQUAL)) << "recording does not apply";

    DWORD all = 0;
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &all), D3D_OK);
    ASSERT_EQ(device->ApplyStateBlock(recorded), D3D_OK);
    device->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_GREATER));
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_ADD));
    ASSERT_EQ(device->ApplyStateBlock(all), D3D_OK);
    device->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_LESSEQUAL));
    EXPECT_EQ(device->DeleteStateBlock(all), D3D_OK);
    EXPECT_EQ(device->ApplyStateBlock(all), D3DERR_INVALIDCALL);
    device->DeleteStateBlock(recorded);
    Finish();
}

TEST_F(DrawingTest, PointLightFadesWithDistanceAndVertexColourFeedsTheMaterial) {
    SetCamera();
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    device->SetMaterial(&material);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 1};
    light.Position = {0, 0, -2}; // two units in front of the quads
    light.Range = 100.0f;
    light.Attenuation1 = 1.0f; // 1 / distance
    device->SetLight(3, &light);
    device->LightEnable(3, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct LitColorVertex {
        float x, y, z, nx, ny, nz;
        D3DCOLOR color;
    };
    auto quad = [](float x1, float x2, D3DCOLOR color) {
        std::vector<LitColorVertex> v = {{x1, -0.3f, 0, 0, 0, -1, color},
                                         {x1, 0.3f, 0, 0, 0, -1, color},
                                         {x2, -0.3f, 0, 0, 0, -1, color},
                                         {x2, 0.3f, 0, 0, 0, -1, color}};
        return v;
    };
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    auto grey = quad(-0.3f, 0.3f, 0xFFFFFFFF);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, grey.data(), sizeof(LitColorVertex));
    auto red = quad(1.5f, 2.1f, 0xFFFF0000);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, red.data(), sizeof(LitColorVertex));
    std::vector<uint32_t> frame = Finish();
    // Straight in front: distance 2, so half the light.
    EXPECT_TRUE(ColorNear(At(frame, kWidth / 2, kHeight / 2), 0x808080, 12));
    uint32_t side = At(frame, kWidth / 2 + 17, kHeight / 2);
    EXPECT_GT(Channel(side, 16), 40);
    EXPECT_EQ(Channel(side, 8), 0);
    EXPECT_EQ(Channel(side, 0), 0);
}

TEST_F(DrawingTest, LitVerticesWithoutNormalsGetAmbientAndEmissiveOnly) {
    SetCamera();
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    material.Emissive = {0, 0, 0.25f, 1};
    device->SetMaterial(&material);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexShader(D3DFVF_XYZ);
    const float quad[4][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, kWidth / 2, kHeight / 2), 0x404080, 4));
}

TEST_F(DrawingTest, SpecularAlphaCarriesTheFogOfScreenVertices) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    struct FoggedVertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse, specular;
    };
    auto quad = [](float x1, float x2, D3DCOLOR specular) {
        std::vector<FoggedVertex> v = {{x1, 0, 0.5f, 1, 0xFFFF0000, specular},
                                       {x2, 0, 0.5f, 1, 0xFFFF0000, specular},
                                       {x1, kHeight, 0.5f, 1, 0xFFFF0000, specular},
                                       {x2, kHeight, 0.5f, 1, 0xFFFF0000, specular}};
        return v;
    };
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    auto clear = quad(0, 32, 0xFF000000);
    auto fogged = quad(32, 64, 0x00000000);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, clear.data(), sizeof(FoggedVertex));
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, fogged.data(), sizeof(FoggedVertex));
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 10, 20), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, 50, 20), 0x0000FF));
}

// Render states reach GL only where they changed since the last draw. A clear sets GL's write
// masks and a draw fogged by its specular alpha sets GL's fog behind the render states: the next
// draw must see the states as they stand.
TEST_F(DrawingTest, StatesThatClearsAndSpecularFogOverrideComeBack) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Depth writes off: a nearer quad drawn after the clear must not hide a farther one.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawScreenRect(0, 0, 8, 8, 0xFF000000);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    DrawScreenRect(0, 0, 16, 16, 0xFFFF0000, 0.3f);
    DrawScreenRect(0, 0, 16, 16, 0xFF00FF00, 0.6f);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Colour writes off: a clear of the colour must not let the next draw write colour.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    DrawScreenRect(16, 0, 32, 16, 0xFFFF0000);
    D3DRECT cleared{16, 0, 32, 16};
    device->Clear(1, &cleared, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    DrawScreenRect(16, 0, 32, 16, 0xFFFF0000);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // Screen vertices take their fog from the specular alpha (here none); the next draw, with the
    // same states, takes linear vertex fog, full at this distance.
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
    device->SetRenderState(D3DRS_FOGEND, FloatBits(1.0f));
    struct FoggedVertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse, specular;
    };
    FoggedVertex screen[4] = {{32, 0, 0.5f, 1, 0xFFFF0000, 0xFF000000},
                              {48, 0, 0.5f, 1, 0xFFFF0000, 0xFF000000},
                              {32, 16, 0.5f, 1, 0xFFFF0000, 0xFF000000},
                              {48, 16, 0.5f, 1, 0xFFFF0000, 0xFF000000}};
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, screen, sizeof(FoggedVertex));
    SetCamera();
    ColorVertex world[4] = {{2.2f, 0.5f, 0, 0xFFFF0000},
                            {4, 0.5f, 0, 0xFFFF0000},
                            {2.2f, -0.5f, 0, 0xFFFF0000},
                            {4, -0.5f, 0, 0xFFFF0000}};
    device->SetVertexShader(kColorFvf);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, world, sizeof(ColorVertex));
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 8, 8), 0x00FF00));
    EXPECT_TRUE(ColorNear(At(frame, 24, 8), 0x0000FF));
    EXPECT_TRUE(ColorNear(At(frame, 40, 8), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, 58, 24), 0x0000FF));
}

TEST_F(DrawingTest, GeometryBeyondAPointLightsRangeStaysUnlit) {
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 1};
    light.Position = {-1.5f, 0, -1};
    light.Range = 1.5f;
    light.Attenuation0 = 1.0f;
    LightWith(light);
    DrawWallQuad(1, -0.5f, 2, 0.5f);   // out of range
    DrawWallQuad(-2, -0.5f, -1, 0.5f); // in range
    std::vector<uint32_t> frame = Finish();
    EXPECT_GT(Brightness(At(frame, kWidth / 2 - 14, kHeight / 2)), 300);
    EXPECT_TRUE(ColorNear(At(frame, kWidth / 2 + 14, kHeight / 2), 0x000000));
}

TEST_F(DrawingTest, TargetWithoutAlphaReadsOpaqueDestinationAlpha) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    DrawScreenRect(0, 0, kWidth, kHeight, 0x00000000); // would write alpha 0 into the target
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    DrawScreenRect(0, 0, kWidth, kHeight, 0x00FF0000);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 10, 10), 0xFF0000));
    EXPECT_EQ(At(frame, 10, 10) >> 24, 0xFFu);
}

TEST_F(DrawingTest, MipLevelsAreUploadedAndChosenBySize) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    const uint32_t colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = colors[level];
        texture->UnlockRect(level);
    }
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    DrawScreenRect(0, 0, 32, 32, 0xFFFFFFFF); // 8 texels over 32 pixels: level 0
    DrawScreenRect(40, 0, 42, 2, 0xFFFFFFFF); // 8 texels over 2 pixels: level 2
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 16, 16), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, 40, 0), 0x0000FF));
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DrawingTest, SpotLightLightsOnlyInsideItsCone) {
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_SPOT;
    light.Diffuse = {1, 1, 1, 1};
    light.Position = {-1.5f, 0, -3};
    light.Direction = {0, 0, 1};
    light.Range = 100.0f;
    light.Attenuation0 = 1.0f;
    light.Theta = 0.2f;
    light.Phi = 0.4f;
    light.Falloff = 1.0f;
    LightWith(light);
    // Lighting is computed at the vertices: one quad's corners lie inside the cone (its centre
    // meets the wall at x = -1.5, 0.6 wide), the other's far outside it.
    DrawWallQuad(-1.8f, -0.3f, -1.2f, 0.3f); // inside
    DrawWallQuad(1.2f, -0.3f, 1.8f, 0.3f);   // outside
    std::vector<uint32_t> frame = Finish();
    EXPECT_GT(Brightness(At(frame, kWidth / 2 - 13, kHeight / 2)), 300);
    EXPECT_TRUE(ColorNear(At(frame, kWidth / 2 + 13, kHeight / 2), 0x000000));
}

// Draws in a row from the same place keep the arrays set up once: a buffer given back and a
// new one made in its place, or a vertex colour changed between draws, must still be drawn.
TEST_F(DrawingTest, DrawsInARowFollowReplacedAndRewrittenBuffers) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetCamera();
    device->SetVertexShader(kColorFvf);
    auto makeTriangle = [&](D3DCOLOR color) {
        IDirect3DVertexBuffer8* buffer = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(3 * sizeof(ColorVertex), 0, kColorFvf,
                                             D3DPOOL_MANAGED, &buffer),
                  D3D_OK);
        ColorVertex* v = nullptr;
        buffer->Lock(0, 0, reinterpret_cast<BYTE**>(&v), 0);
        v[0] = {-1, -1, 0, color}, v[1] = {0, 1, 0, color}, v[2] = {1, -1, 0, color};
        buffer->Unlock();
        return buffer;
    };
    auto drawn = [&](IDirect3DVertexBuffer8* buffer) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetStreamSource(0, buffer, sizeof(ColorVertex));
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
        std::vector<uint32_t> frame = Finish();
        device->BeginScene();
        return At(frame, kWidth / 2, kHeight / 2) & 0xFFFFFFu;
    };
    IDirect3DVertexBuffer8* first = makeTriangle(0xFFFF0000);
    EXPECT_TRUE(ColorNear(drawn(first), 0xFF0000));
    device->SetStreamSource(0, nullptr, 0);
    first->Release();
    IDirect3DVertexBuffer8* second = makeTriangle(0xFF00FF00);
    EXPECT_TRUE(ColorNear(drawn(second), 0x00FF00));

    ColorVertex* v = nullptr;
    second->Lock(0, 0, reinterpret_cast<BYTE**>(&v), 0);
    for (int i = 0; i < 3; ++i)
        v[i].color = 0xFF0000FF;
    second->Unlock();
    EXPECT_TRUE(ColorNear(drawn(second), 0x0000FF));
    device->SetStreamSource(0, nullptr, 0);
    second->Release();
}

// A point covers the point size's square of pixels around its vertex, as Direct3D samples pixel
// centres at whole coordinates: size 1 the vertex's own pixel, size 4 two pixels up and left and
// one down and right. The 2D pass gives its vertices a reciprocal w of 0.001.
TEST_F(DrawingTest, PointListsCoverTheirPointSizeAroundEachVertex) {
    struct Case {
        float size;
        float rhw;
        int before, after; // pixels covered before and after the vertex's own, per axis
    };
    const Case cases[] = {{1.0f, 1.0f, 0, 0}, {1.0f, 0.001f, 0, 0}, {4.0f, 0.001f, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_POINTSIZE, FloatBits(c.size));
        ScreenVertex points[2] = {{10, 10, 0.001f, c.rhw, 0xFFFF0000, 0, 0},
                                  {40, 30, 0.001f, c.rhw, 0xFF00FF00, 0, 0}};
        device->SetVertexShader(kScreenFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 2, points, sizeof(ScreenVertex)),
                  D3D_OK);
        std::vector<uint32_t> frame = Finish();
        const struct {
            int x, y;
            uint32_t color;
        } drawn[2] = {{10, 10, 0xFF0000}, {40, 30, 0x00FF00}};
        for (const auto& p : drawn) {
            EXPECT_TRUE(ColorNear(At(frame, p.x, p.y), p.color));
            EXPECT_TRUE(ColorNear(At(frame, p.x - c.before, p.y - c.before), p.color));
            EXPECT_TRUE(ColorNear(At(frame, p.x + c.after, p.y + c.after), p.color));
            EXPECT_TRUE(ColorNear(At(frame, p.x - c.before - 1, p.y), 0x000000));
            EXPECT_TRUE(ColorNear(At(frame, p.x, p.y + c.after + 1), 0x000000));
        }
        device->BeginScene();
    }
}

TEST_F(DrawingTest, PointListFromAVertexBufferIsDrawn) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    SetCamera();
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(
        device->CreateVertexBuffer(sizeof(ColorVertex), 0, kColorFvf, D3DPOOL_MANAGED, &buffer),
        D3D_OK);
    BYTE* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    const ColorVertex centre{0, 0, 0, 0xFF0000FF};
    std::memcpy(data, &centre, sizeof centre);
    buffer->Unlock();
    device->SetVertexShader(kColorFvf);
    device->SetStreamSource(0, buffer, sizeof(ColorVertex));
    EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3D_OK);
    device->SetStreamSource(0, nullptr, 0);
    buffer->Release();
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, kWidth / 2, kHeight / 2), 0x0000FF));
}

// A buffer's GL copy is made when first needed: parts written in separate locks before the
// first draw, and a part rewritten after it, must all reach the draw.
TEST_F(DrawingTest, BuffersWrittenInPartsDrawEveryPart) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetCamera();
    device->SetVertexShader(kColorFvf);
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(6 * sizeof(ColorVertex), D3DUSAGE_WRITEONLY, kColorFvf,
                                         D3DPOOL_MANAGED, &buffer),
              D3D_OK);
    auto writeTriangle = [&](UINT first, float left, D3DCOLOR color) {
        ColorVertex* v = nullptr;
        ASSERT_EQ(buffer->Lock(first * sizeof(ColorVertex), 3 * sizeof(ColorVertex),
                               reinterpret_cast<BYTE**>(&v), 0),
                  D3D_OK);
        v[0] = {left, -1, 0, color}, v[1] = {left + 0.5f, 1, 0, color}, v[2] = {left + 1, -1, 0, color};
        buffer->Unlock();
    };
    auto drawnAt = [&](int x) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetStreamSource(0, buffer, sizeof(ColorVertex));
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        std::vector<uint32_t> frame = Finish();
        device->BeginScene();
        return std::make_pair(At(frame, kWidth / 2 - x, kHeight / 2) & 0xFFFFFFu,
                              At(frame, kWidth / 2 + x, kHeight / 2) & 0xFFFFFFu);
    };
    writeTriangle(0, -1.2f, 0xFFFF0000);
    writeTriangle(3, 0.2f, 0xFF00FF00);
    auto [left, right] = drawnAt(6);
    EXPECT_TRUE(ColorNear(left, 0xFF0000));
    EXPECT_TRUE(ColorNear(right, 0x00FF00));
    writeTriangle(3, 0.2f, 0xFF0000FF);
    std::tie(left, right) = drawnAt(6);
    EXPECT_TRUE(ColorNear(left, 0xFF0000));
    EXPECT_TRUE(ColorNear(right, 0x0000FF));
    device->SetStreamSource(0, nullptr, 0);
    buffer->Release();
}
