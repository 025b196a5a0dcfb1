#include "world/CloudSky.h"

#include "resources/LibraryFixture.h"

#include <cstring>
#include <vector>

namespace {

class CloudSky : public LibraryTest {
protected:
    void TearDown() override {
        CloudSky_Destroy();
        LibraryTest::TearDown();
    }
    std::vector<uint16_t> indices() {
        const qx::SkyMesh& dome = qx::CloudDome();
        BYTE* data = nullptr;
        std::vector<uint16_t> out(size_t(dome.FaceCount) * 3);
        if (SUCCEEDED(dome.Indices->Lock(0, 0, &data, D3DLOCK_READONLY))) {
            std::memcpy(out.data(), data, out.size() * sizeof(uint16_t));
            dome.Indices->Unlock();
        }
        return out;
    }
};

TEST_F(CloudSky, DomeSizesAndIndices) {
    REQUIRE_DEVICE();
    struct Case {
        int32_t n, vertices, faces;
    };
    for (Case c : {Case{3, 6, 2}, Case{4, 12, 9}, Case{16, 240, 405}}) {
        ASSERT_EQ(CloudSky_Init(1, c.n), 1) << c.n;
        EXPECT_EQ(qx::CloudDome().VertexCount, c.vertices) << c.n;
        EXPECT_EQ(qx::CloudDome().FaceCount, c.faces) << c.n;
        for (uint16_t i : indices())
            EXPECT_LT(i, c.vertices - 1) << c.n; // the last vertex is in no triangle
    }
    EXPECT_EQ(indices()[0], 0);
    EXPECT_EQ(indices()[2], 2);

    const IDirect3DVertexBuffer8* kept = qx::CloudDome().Vertices;
    for (int32_t n : {2, 0, -3, 1000}) {
        EXPECT_EQ(CloudSky_Init(2, n), 0) << n;
        EXPECT_EQ(qx::CloudDome().Vertices, kept) << n;
        EXPECT_EQ(qx::CloudLayerCount(), 2) << n; // the layers stay
    }
    EXPECT_TRUE(Logged("can't make a cloud dome"));
}

TEST_F(CloudSky, LayersScrollAndRefuseBadIndices) {
    REQUIRE_DEVICE();
    ASSERT_EQ(CloudSky_Init(2, 8), 1);
    EXPECT_EQ(CloudSky_SetColor(2, 1, 0, 0, 1), 0);
    EXPECT_EQ(CloudSky_SetColor(-1, 1, 0, 0, 1), 0);
    EXPECT_TRUE(Logged("there is no cloud layer 2"));
    IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(0x1234);
    EXPECT_EQ(CloudSky_SetParam(1, 3, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, &texture), 1);
    EXPECT_EQ(CloudSky_SetColor(1, 0.5f, 0.25f, 0, 1), 1);
    const CloudLayer& layer = *qx::CloudLayerAt(1);
    EXPECT_EQ(layer.World._11, 3.0f);
    EXPECT_EQ(layer.World._44, 1.0f);
    EXPECT_EQ(layer.Texture, texture);
    EXPECT_EQ(layer.Material.Ambient.g, 0.25f);
    EXPECT_EQ(layer.Material.Specular.r, 0.0f);

    EXPECT_EQ(CloudSky_Update(100), 1);
    EXPECT_FLOAT_EQ(layer.TextureMatrix._31, 0.01f);
    EXPECT_EQ(layer.TextureMatrix._11, 4.0f);
    EXPECT_EQ(CloudSky_MorphTo(1, 2, 3, 4, 5, 6, 7, 8), 1);
    EXPECT_FLOAT_EQ(layer.TextureMatrix._32, 0.01f);

    CloudSky_SetParam(1, 1, D3DBLEND_ONE, D3DBLEND_ONE, nullptr); // no texture for the draw
    EXPECT_EQ(CloudSky_Render(), 1);
    DWORD flags = 1;
    qx::CurrentDevice()->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(flags, 0u);

    EXPECT_EQ(CloudSky_Destroy(), 1);
    EXPECT_EQ(qx::CloudLayerCount(), 0);
    EXPECT_EQ(CloudSky_Update(5), 1);
    EXPECT_NE(qx::CloudDome().Vertices, nullptr); // the dome stays until ReleaseAll
    ReleaseAll();
    EXPECT_EQ(qx::CloudDome().Vertices, nullptr);
}

} // namespace
