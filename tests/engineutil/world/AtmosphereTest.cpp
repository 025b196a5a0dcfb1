#include "world/Atmosphere.h"

#include "resources/LibraryFixture.h"
#include "resources/Materials.h"
#include "resources/Textures.h"

#include "Image.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The atmosphere is initialised once a process; each test starts it afresh.
class Atmosphere : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        Atmosphere_UnloadAll();
        Atmosphere_LensFlareSetLensNumber(0);
        qx::TheAtmosphere.Initialised = 0;
    }

    DWORD state(D3DRENDERSTATETYPE which) {
        DWORD value = 0;
        qx::CurrentDevice()->GetRenderState(which, &value);
        return value;
    }

    qx::AtmosphereState& sky = qx::TheAtmosphere;
};

TEST_F(Atmosphere, DeviceCreationAppliesTheDefaults) {
    REQUIRE_DEVICE();
    EXPECT_EQ(sky.Initialised, qx::kAtmosphereInitialised);
    float d = 0, r = 0, start = 0, end = 0, density = 0;
    Atmosphere_SkyBoxGetDistance(&d);
    Atmosphere_SkySphereGetRadius(&r);
    Atmosphere_FogGetParameters(&start, &end, &density);
    EXPECT_EQ(d, 1500.0f);
    EXPECT_EQ(r, 1500.0f);
    EXPECT_EQ(sky.SkyBox[0].X, -1500.0f);
    EXPECT_EQ(sky.SkySphere.VertexCount, 10 * 10 + 2);
    EXPECT_EQ(sky.SkySphere.FaceCount, 2 * 9 * 9);
    EXPECT_EQ(start, 1.0f);
    EXPECT_EQ(end, 1000.0f);
    EXPECT_EQ(density, 0.001f);
    int32_t mode = 0, type = -1, enabled = -1;
    Atmosphere_FogGetType(&mode, &type);
    Atmosphere_FogGetEnable(&enabled);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(sky.FogColour, 0xFFFFFFFFu);
    EXPECT_EQ(state(D3DRS_FOGENABLE), 0u);
    // Already initialised: a second call is refused and changes nothing.
    EXPECT_EQ(Atmosphere_Initialize(), 0);
}

TEST_F(Atmosphere, ANewDeviceGetsItsSkySphereAgain) {
    REQUIRE_DEVICE();
    ReleaseAll();
    EXPECT_EQ(sky.SkySphere.Vertices, nullptr);
    EXPECT_EQ(sky.Initialised, qx::kAtmosphereInitialised);
    EXPECT_EQ(ShutDownDevice(), 0);
    EXPECT_FALSE(Logged("Not all ressources"));
    d3d8gl::UnregisterWindow(window);
    ASSERT_TRUE(CreateDevice());
    EXPECT_NE(sky.SkySphere.Vertices, nullptr);
    EXPECT_EQ(sky.SkySphere.FaceCount, 2 * 9 * 9);
}

TEST_F(Atmosphere, SkyBoxSeamsColourAndFaces) {
    REQUIRE_DEVICE();
    for (const DiffuseVertex& v : sky.SkyBox) {
        EXPECT_TRUE(v.U == 0.005f || v.U == 0.995f) << v.U;
        EXPECT_TRUE(v.V == 0.005f || v.V == 0.995f) << v.V;
    }
    Atmosphere_SkyBoxSetColor(1, 0.5f, 0, 0.25f);
    EXPECT_EQ(sky.SkyBox[23].Diffuse, 0x3FFF7F00u);
    Atmosphere_SkyBoxSetDistance(20);
    EXPECT_EQ(sky.SkyBox[23].Diffuse, 0xFFFFFFFFu); // rebuilt white
    float r, g, b, a;
    Atmosphere_SkyBoxGetColor(&r, &g, &b, &a);
    EXPECT_EQ(r, 1.0f);
    EXPECT_NEAR(g, 127 / 255.0f, 1e-6);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(a, 1.0f);

    Atmosphere_SkyBoxSetTexture(1, 2, 3, 4, 5, 6);
    const int32_t faces[6] = {3, 4, 1, 2, 6, 5}; // -Z, +Z, -X, +X, -Y, +Y
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sky.SkyBoxTextures[i], faces[i]);
}

TEST_F(Atmosphere, SkySphereGeometryAndRefusals) {
    REQUIRE_DEVICE();
    ASSERT_EQ(Atmosphere_CreateSkySphere(3, 5, 10), 1);
    EXPECT_EQ(sky.SkySphere.VertexCount, 17);
    EXPECT_EQ(sky.SkySphere.FaceCount, 16);
    BYTE* data = nullptr;
    ASSERT_EQ(sky.SkySphere.Vertices->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* v = reinterpret_cast<const NormalVertex*>(data);
    EXPECT_EQ(v[2].Y, 10.0f);                     // ring 0 at the top
    EXPECT_NEAR(v[2 + 2 * 5].Y, -10.0f, 1e-4);    // the last ring at the bottom
    EXPECT_NEAR(v[2 + 5 + 0].X, 10.0f, 1e-4);     // the equator, segment 0
    EXPECT_NEAR(v[2 + 5 + 4].X, v[2 + 5].X, 1e-4); // the first and last segments coincide
    sky.SkySphere.Vertices->Unlock();
    ASSERT_EQ(sky.SkySphere.Indices->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* index = reinterpret_cast<const uint16_t*>(data);
    for (int i = 0; i < 16 * 3; ++i)
        EXPECT_TRUE(index[i] >= 2 && index[i] < 17);
    sky.SkySphere.Indices->Unlock();

    IDirect3DVertexBuffer8* kept = sky.SkySphere.Vertices;
    struct Case {
        int32_t rings, segments;
    };
    for (Case c : {Case{1, 10}, Case{10, 1}, Case{0, 0}, Case{-4, 10}, Case{300, 300}}) {
        EXPECT_EQ(Atmosphere_CreateSkySphere(c.rings, c.segments, 5), 0) << c.rings;
        EXPECT_EQ(sky.SkySphere.Vertices, kept);
        EXPECT_EQ(sky.SkySpherePolyCount, 3);
        EXPECT_EQ(sky.SkySphereRadius, 10.0f);
    }
    EXPECT_EQ(Atmosphere_SkySphereSetPolyCount(1), 0);
    EXPECT_EQ(sky.SkySphere.Vertices, kept);
    EXPECT_TRUE(Logged("can't make a sphere"));

    // The stored radius again: no rebuild.
    EXPECT_EQ(Atmosphere_SkySphereSetRadius(10), 1);
    EXPECT_EQ(sky.SkySphere.Vertices, kept);
    EXPECT_EQ(Atmosphere_SkySphereSetRadius(12), 1);
    EXPECT_NE(sky.SkySphere.Vertices, kept);
}

TEST_F(Atmosphere, LensFlareRecordsAndBounds) {
    REQUIRE_DEVICE();
    ASSERT_EQ(Atmosphere_LensFlareSetLensNumber(3), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sky.LensFlares[i].Distance, 20.0f * i);
        EXPECT_EQ(sky.LensFlares[i].Size, 10.0f);
        EXPECT_EQ(sky.LensFlares[i].Quad[3].Diffuse, 0xFFCCCCCCu);
    }
    struct Case {
        int32_t index, texture, result;
        const char* log;
    };
    const Case cases[] = {
        {0, 4, 0, "out of bound error"},  {-1, 4, 0, "out of bound error"},
        {4, 4, 0, "out of bound error"},  {2, 0, 0, "you didn't use a valid texture"},
        {3, 4, 1, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Atmosphere_LensFlareSetLensParams(c.index, c.texture, 7, 9, 0xFF102030u, 0),
                  c.result)
            << c.index;
        if (c.log) {
            EXPECT_TRUE(Logged(c.log)) << c.index;
        }
    }
    EXPECT_EQ(sky.LensFlares[1].Texture, 0); // refused calls changed nothing
    EXPECT_EQ(sky.LensFlares[2].Distance, 9.0f);
    EXPECT_EQ(sky.LensFlares[2].Quad[1].X, 7.0f);
    EXPECT_EQ(sky.LensFlares[2].Quad[1].Diffuse, 0xFF102030u);
    EXPECT_EQ(Atmosphere_LensFlareSetLensNumber(-2), 0);
    EXPECT_EQ(sky.LensFlareCount, 3);
}

TEST_F(Atmosphere, EverySunChangeMakesANewInitSunMaterial) {
    REQUIRE_DEVICE();
    Atmosphere_SunSetMaterial(0);
    Atmosphere_SunEnable(1);
    const int32_t first = sky.SunMaterial;
    EXPECT_GE(first, 1);
    char name[256];
    MaterialFactory_GetName(first, name);
    EXPECT_STREQ(name, "Init Sun");
    Atmosphere_SunSetBillboardSize(2);
    EXPECT_GT(sky.SunMaterial, first);
    EXPECT_EQ(sky.Sun[3].X, 400.0f);
}

TEST_F(Atmosphere, FogTypeMapsOntoTheDevice) {
    REQUIRE_DEVICE();
    Atmosphere_FogSetEnable(1);
    EXPECT_EQ(state(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(state(D3DRS_FOGCOLOR), 0xFFFFFFFFu);
    const DWORD endBits = state(D3DRS_FOGEND);
    float end;
    std::memcpy(&end, &endBits, sizeof end);
    EXPECT_EQ(end, 1000.0f);
    struct Case {
        int32_t type;
        DWORD range, table, vertex;
    };
    for (Case c : {Case{0, 0, D3DFOG_LINEAR, D3DFOG_NONE}, Case{1, 1, D3DFOG_LINEAR, D3DFOG_NONE},
                   Case{2, 0, D3DFOG_NONE, D3DFOG_LINEAR}, Case{7, 0, D3DFOG_NONE, D3DFOG_LINEAR}}) {
        Atmosphere_FogSetType(D3DFOG_LINEAR, c.type);
        EXPECT_EQ(state(D3DRS_RANGEFOGENABLE), c.range) << c.type;
        EXPECT_EQ(state(D3DRS_FOGTABLEMODE), c.table) << c.type;
        EXPECT_EQ(state(D3DRS_FOGVERTEXMODE), c.vertex) << c.type;
    }
}

TEST_F(Atmosphere, FlaresShowOnlyWhenLookingTowardTheSun) {
    REQUIRE_DEVICE();
    Atmosphere_SunEnable(1);
    Atmosphere_LensFlareEnable(1);
    Atmosphere_LensFlareSetLensNumber(2);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const D3DVECTOR camera{0, 0, 0}, ahead{0, 0, 1};

    Atmosphere_SunSetPosition(0, std::sqrt(0.84f), 0.4f);
    D3DXVECTOR3 sun(0, std::sqrt(0.84f), 0.4f);
    D3DXVec3Normalize(&sun, &sun);
    ASSERT_EQ(sun.z, 0.4f) << "the case needs v.s to be 0.4 exactly";
    struct Case {
        float z;
        bool drawn;
    };
    for (Case c : {Case{0.4f, false}, Case{0.41f, true}}) {
        Atmosphere_SunSetPosition(0, std::sqrt(1 - c.z * c.z), c.z);
        qx::CurrentDevice()->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
        Atmosphere_Render(&camera, &ahead, &identity, &identity);
        // The flares end with Z test LESS and Z writes on; the sun alone leaves Z writes off
        // and additive blending on.
        EXPECT_EQ(state(D3DRS_ZFUNC), c.drawn ? DWORD(D3DCMP_LESS) : DWORD(D3DCMP_GREATER));
        EXPECT_EQ(state(D3DRS_ZWRITEENABLE), c.drawn ? 1u : 0u);
        EXPECT_EQ(state(D3DRS_SRCBLEND), c.drawn ? DWORD(D3DBLEND_SRCCOLOR) : DWORD(D3DBLEND_ONE));
        EXPECT_EQ(state(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
    }
}

TEST_F(Atmosphere, SkyBoxDrawsItsColourAroundTheCamera) {
    REQUIRE_DEVICE();
    IDirect3DDevice8* device = qx::CurrentDevice();
    d3dx::Image white(2, 2, 0xFFFFFFFFu);
    auto bytes = d3dx::encodeBmp(white, false);
    folder.write("white.bmp", std::string(bytes.begin(), bytes.end()));
    int32_t texture = TextureFactory_LoadTextureFromFile((folder / "white.bmp").string().c_str(),
                                                         "white", -1, -1, 0, 0, 0);
    ASSERT_GE(texture, 1);
    Atmosphere_SkyBoxSetDistance(10);
    Atmosphere_SkyBoxSetTexture(texture, texture, texture, texture, texture, texture);
    Atmosphere_SkyBoxSetColor(1, 0, 0, 1);
    Atmosphere_SkyBoxEnable(1);

    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1, 1, 100);
    Viewport_SetBackground(0, 0xFF0000FFu);
    ASSERT_EQ(Viewport_Clear(0, 0), 1);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    const D3DVECTOR camera{3, 1, 2}; // the box follows the camera wherever it stands
    Atmosphere_RenderSky(&camera);
    EXPECT_EQ(Viewport_Present(0, HWND(0xFFFFFFFF)), 0);

    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(d3d8gl::GetLastFrame(window, pixels, width, height));
    for (int y : {4, 32, 60})
        for (int x : {4, 32, 60}) {
            const uint32_t pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
            EXPECT_GT((pixel >> 16) & 0xFF, 200u) << x << "," << y;
            EXPECT_LT(pixel & 0xFF, 40u) << x << "," << y;
        }
}

} // namespace
