// Fixed-function vertex blending and camera-space-normal texture generation, probed in pixels.
#include "DeviceFixture.h"
#include "DeviceLossHook.h"

#include <cmath>

namespace {

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

D3DMATRIX Translation(float x, float y) {
    D3DMATRIX m = Identity();
    m._41 = x, m._42 = y;
    return m;
}

// A vertex blended by up to four matrices: three weights, the fourth takes the rest.
struct BlendVertex {
    float x, y, z;
    float w[3];
    float nx, ny, nz;
};
constexpr DWORD kBlendFvf = D3DFVF_XYZB3 | D3DFVF_NORMAL;

} // namespace

class VertexBlendTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (!device)
            return;
        // Identity view and projection: positions are clip space, x = -1 .. 1 over 64 pixels.
        D3DMATRIX identity = Identity();
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &identity);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
    }

    // A white square of half-size 0.2 around the origin, every vertex with the same weights.
    HRESULT DrawSquare(float w0, float w1, float w2, float nz = -1.0f) {
        const float s = 0.2f;
        BlendVertex quad[4] = {{-s, -s, 0.5f, {w0, w1, w2}, 0, 0, nz},
                               {-s, s, 0.5f, {w0, w1, w2}, 0, 0, nz},
                               {s, -s, 0.5f, {w0, w1, w2}, 0, 0, nz},
                               {s, s, 0.5f, {w0, w1, w2}, 0, 0, nz}};
        device->SetVertexShader(kBlendFvf);
        return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(BlendVertex));
    }

    void SetWorld(int index, const D3DMATRIX& m) {
        device->SetTransform(D3DTS_WORLDMATRIX(index), &m);
    }

    std::vector<uint32_t> Finish() {
        device->EndScene();
        return PresentFrame();
    }
};

TEST_F(VertexBlendTest, WeightsMixTheWorldMatricesAndTheLastTakesTheRest) {
    // Four matrices that put the square in the four corners of the target.
    SetWorld(0, Translation(-0.5f, 0.5f));  // top left, pixel (16, 12)
    SetWorld(1, Translation(0.5f, 0.5f));   // top right (48, 12)
    SetWorld(2, Translation(-0.5f, -0.5f)); // bottom left (16, 36)
    SetWorld(3, Translation(0.5f, -0.5f));  // bottom right (48, 36)
    struct Case {
        DWORD blend;
        float w0, w1, w2;
        int x, y; // where the square's centre lands
    } cases[] = {
        {D3DVBF_DISABLE, 0.0f, 0.0f, 0.0f, 16, 12},  // world 0 alone, weights ignored
        {D3DVBF_0WEIGHTS, 0.0f, 0.0f, 0.0f, 16, 12}, // the same
        {D3DVBF_1WEIGHTS, 0.0f, 0.7f, 0.0f, 48, 12}, // the second weight is not read
        {D3DVBF_1WEIGHTS, 0.5f, 0.0f, 0.0f, 32, 12}, // halfway between the top corners
        {D3DVBF_2WEIGHTS, 0.0f, 0.0f, 0.0f, 16, 36},
        {D3DVBF_3WEIGHTS, 0.0f, 0.0f, 0.0f, 48, 36},
        {D3DVBF_3WEIGHTS, 0.25f, 0.25f, 0.25f, 32, 24}, // the centre of all four
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend " << c.blend << " weights " << c.w0 << " "
                                        << c.w1 << " " << c.w2);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_VERTEXBLEND, c.blend);
        ASSERT_EQ(DrawSquare(c.w0, c.w1, c.w2), D3D_OK);
        std::vector<uint32_t> frame = Finish();
        EXPECT_TRUE(ColorNear(At(frame, c.x, c.y), 0xFFFFFF));
        for (auto [x, y] : {std::pair{16, 12}, {48, 12}, {16, 36}, {48, 36}, {32, 24}}) {
            if (std::abs(x - c.x) > 8 || std::abs(y - c.y) > 8) {
                EXPECT_TRUE(ColorNear(At(frame, x, y), 0x000000)) << x << ", " << y;
            }
        }
        device->BeginScene();
    }
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->EndScene();
}

TEST_F(VertexBlendTest, NormalsAreBlendedByTheSameMatricesForLighting) {
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1}; // shining away from the viewer, onto faces whose normal is -z
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // World 1 turns the square half round about y: same place, its normal facing away.
    D3DMATRIX turned = Identity();
    turned._11 = turned._33 = -1.0f;
    SetWorld(0, Identity());
    SetWorld(1, turned);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    ASSERT_EQ(DrawSquare(1.0f, 0, 0), D3D_OK);
    std::vector<uint32_t> facing = Finish();
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(DrawSquare(0.0f, 0, 0), D3D_OK);
    std::vector<uint32_t> away = Finish();
    EXPECT_TRUE(ColorNear(At(facing, 32, 24), 0xFFFFFF));
    EXPECT_TRUE(ColorNear(At(away, 32, 24), 0x000000));
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
}

TEST_F(VertexBlendTest, BlendsBeyondTheCapsNeedSoftwareVertexProcessing) {
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    EXPECT_EQ(caps.MaxVertexBlendMatrices, 4u);
    ASSERT_TRUE(d3d8gl::testhooks::LimitVertexBlendMatrices(device, 2));
    device->GetDeviceCaps(&caps);
    EXPECT_EQ(caps.MaxVertexBlendMatrices, 2u);
    SetWorld(0, Identity());
    SetWorld(1, Identity());
    SetWorld(2, Identity());
    device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE); // on by this device's creation
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    EXPECT_EQ(DrawSquare(0.5f, 0, 0), D3D_OK);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_2WEIGHTS);
    EXPECT_EQ(DrawSquare(0.5f, 0.5f, 0), D3DERR_INVALIDCALL);
    device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, TRUE);
    EXPECT_EQ(DrawSquare(0.5f, 0.5f, 0), D3D_OK);
    device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 32, 24), 0xFFFFFF));
}

// Sphere mapping: the camera-space normal, scaled by a half with y flipped and moved by a half,
// picks the texel. A 2 x 2 texture tells the four quarters apart.
TEST_F(VertexBlendTest, CameraSpaceNormalsPickTheSphereMapTexel) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t texels[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = texels[y][x];
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    D3DMATRIX sphere{};
    sphere._11 = 0.5f, sphere._22 = -0.5f, sphere._33 = 1.0f;
    sphere._41 = 0.5f, sphere._42 = 0.5f, sphere._44 = 1.0f;
    device->SetTransform(D3DTS_TEXTURE0, &sphere);
    struct NormalVertex {
        float x, y, z;
        float nx, ny, nz;
    };
    // Each quarter of the screen is a quad whose normal leans towards that quarter.
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            float x0 = qx ? 0.0f : -1.0f, y0 = qy ? -1.0f : 0.0f;
            float nx = qx ? 0.6f : -0.6f, ny = qy ? -0.6f : 0.6f;
            NormalVertex quad[4] = {{x0, y0, 0.5f, nx, ny, -0.5f},
                                    {x0, y0 + 1, 0.5f, nx, ny, -0.5f},
                                    {x0 + 1, y0, 0.5f, nx, ny, -0.5f},
                                    {x0 + 1, y0 + 1, 0.5f, nx, ny, -0.5f}};
            device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex)),
                      D3D_OK);
        }
    std::vector<uint32_t> frame = Finish();
    EXPECT_TRUE(ColorNear(At(frame, 16, 12), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, 48, 12), 0x00FF00));
    EXPECT_TRUE(ColorNear(At(frame, 16, 36), 0x0000FF));
    EXPECT_TRUE(ColorNear(At(frame, 48, 36), 0xFFFFFF));
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTexture(0, nullptr);
    texture->Release();
}
