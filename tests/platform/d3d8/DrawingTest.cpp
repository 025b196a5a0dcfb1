#include "DeviceFixture.h"

#include <cmath>
#include <cstring>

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
                    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 2,
                                &v, 2);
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
};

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
    ColorVertex clockwise[3] = {{-1, -1, 0, 0xFFFF0000}, {0, 1, 0, 0xFFFF0000},
                                {1, -1, 0, 0xFFFF0000}};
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
    device->SetVertexShader(kLitFvf);
    LitVertex facing[4] = {{-2, -1, 0, 0, 0, -1}, {-2, 1, 0, 0, 0, -1}, {-0.2f, -1, 0, 0, 0, -1},
                           {-0.2f, 1, 0, 0, 0, -1}};
    LitVertex away[4] = {{0.2f, -1, 0, 0, 0, 1}, {0.2f, 1, 0, 0, 0, 1}, {2, -1, 0, 0, 0, 1},
                         {2, 1, 0, 0, 0, 1}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, facing, sizeof(LitVertex));
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, away, sizeof(LitVertex));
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
    // An index outside the stated vertex range is refused, not read.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 2), D3DERR_INVALIDCALL);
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
