// Shadow volumes: the edge list and silhouette on small meshes written here, the checks of
// every export's arguments, the shared buffer's queue, and a shadow drawn on a plane.
#include "models/ShadowVolumes.h"

#include "resources/LibraryFixture.h"

#include "D3DXMath.h"
#include "WindowRegistry.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Mesh {
    std::vector<D3DXVECTOR3> Points;
    std::vector<uint16_t> Indices;
};

// A closed tetrahedron with its faces wound outward (normal (P1 - P0) x (P2 - P0)).
Mesh tetrahedron() {
    return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
}

// A square at height y, two triangles facing up.
Mesh square(float y, float half = 1) {
    return {{{-half, y, -half}, {-half, y, half}, {half, y, half}, {half, y, -half}}, {0, 1, 2, 0, 2, 3}};
}

int32_t init(int32_t index, const Mesh& m) {
    ShadowVolume_Create(index);
    return ShadowVolume_InitShadowFromPointers(index, m.Points.data(), sizeof(D3DXVECTOR3), int32_t(m.Points.size()),
                                               m.Indices.data(), int32_t(m.Indices.size()), 0);
}

ShadowVolumeSlot& volume(int32_t index) {
    return qx::TheShadowVolumes.Records[index];
}

// The silhouette for a direction given in model space.
void lightFrom(int32_t index, D3DXVECTOR3 direction) {
    ShadowVolumeSlot& v = volume(index);
    D3DXVec3Normalize(&v.LightDirection, &direction);
    v.Directional = 1;
    ShadowVolume_MakeEdges(index);
}

// The edge pairing as first written: each new edge searches the edges before it in order.
std::vector<int32_t> pairedBySearch(const Mesh& m) {
    std::vector<std::pair<uint16_t, uint16_t>> edges;
    std::vector<int32_t> neighbour;
    for (size_t f = 0; f < m.Indices.size() / 3; ++f)
        for (int k = 0; k < 3; ++k) {
            uint16_t a = m.Indices[3 * f + k], b = m.Indices[3 * f + (k + 1) % 3];
            int32_t e = int32_t(edges.size());
            edges.push_back({a, b});
            neighbour.push_back(-1);
            for (int32_t j = 0; j < e; ++j)
                if ((edges[j].first == a && edges[j].second == b) || (edges[j].first == b && edges[j].second == a)) {
                    neighbour[e] = j;
                    neighbour[j] = e;
                    break;
                }
        }
    return neighbour;
}

class ShadowVolumes : public LibraryTest {
protected:
    void TearDown() override {
        ShadowVolume_FreeAll();
        ShadowVolume_LostAll();
        qx::TheShadowSettings = {};
        LibraryTest::TearDown();
    }
};

} // namespace

TEST_F(ShadowVolumes, EdgesPairAsTheSearchDid) {
    Mesh fan = square(0);
    // A third triangle on the diagonal 0-2 makes an edge three triangles share.
    fan.Indices.insert(fan.Indices.end(), {2, 0, 1});
    for (const Mesh& m : {tetrahedron(), square(0), fan}) {
        ASSERT_EQ(init(0, m), 1);
        std::vector<int32_t> expected = pairedBySearch(m);
        const ShadowVolumeSlot& v = volume(0);
        ASSERT_EQ(v.EdgeCount, int32_t(expected.size()));
        for (int32_t e = 0; e < v.EdgeCount; ++e) {
            EXPECT_EQ(v.Edges[e].Neighbour, expected[e]) << "edge " << e;
            EXPECT_EQ(v.Edges[e].EdgeIndex, e);
        }
    }
    // A closed mesh has no open edge.
    init(0, tetrahedron());
    for (int32_t e = 0; e < 12; ++e)
        EXPECT_GE(volume(0).Edges[e].Neighbour, 0);
}

TEST_F(ShadowVolumes, TetrahedronSilhouetteIsTheEdgesBetweenLitAndUnlitFaces) {
    init(0, tetrahedron());
    // Light going along -x, -y, -z lights only the slanted face 1-2-3.
    lightFrom(0, {-1, -1, -1});
    const ShadowVolumeSlot& v = volume(0);
    EXPECT_EQ(v.CapVertexCount, 6);
    EXPECT_EQ(v.QuadVertexCount, 12);
    for (int32_t e = 0; e < 12; ++e)
        EXPECT_EQ(v.Edges[e].Marked, e >= 9 ? 1 : 0) << "edge " << e;
    // Light going along +x, +y, +z lights the three faces around vertex 0.
    lightFrom(0, {1, 1, 1});
    int32_t marked = 0;
    for (int32_t e = 0; e < 12; ++e)
        marked += volume(0).Edges[e].Marked;
    EXPECT_EQ(volume(0).CapVertexCount, 18);
    EXPECT_EQ(marked, 3); // the three lit faces share three edges, leaving the rim of three
    EXPECT_EQ(volume(0).QuadVertexCount, 12);
}

TEST_F(ShadowVolumes, SingleTriangleMakesSixCapAndTwelveQuadVertices) {
    Mesh tri{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2}}; // facing +y
    init(0, tri);
    lightFrom(0, {0, -1, 0});
    const ShadowVolumeSlot& v = volume(0);
    EXPECT_EQ(v.CapVertexCount, 6);
    EXPECT_EQ(v.QuadVertexCount, 12);
    // The back cap lies 100 units (the default extrusion) along the light, in reverse order.
    EXPECT_FLOAT_EQ(v.Output[3].y, -100);
    EXPECT_EQ(v.Output[3].x, 1);
    EXPECT_EQ(v.Output[5].x, 0);
    // Facing away from the light: nothing.
    lightFrom(0, {0, 1, 0});
    EXPECT_EQ(v.CapVertexCount, 0);
    EXPECT_EQ(v.QuadVertexCount, 0);
}

TEST_F(ShadowVolumes, BadArgumentsAreRefusedWithALogLine) {
    EXPECT_EQ(ShadowVolume_Create(-1), 0);
    EXPECT_EQ(ShadowVolume_Create(qx::kMaxShadowVolumes), 0);
    EXPECT_EQ(ShadowVolume_Create(2), 3);
    EXPECT_EQ(ShadowVolume_Create(0), 3);
    EXPECT_TRUE(Logged("refused index -1")) << Log();
    Mesh tri{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2}};
    struct Case {
        const char* What;
        int32_t Index, Stride, Vertices;
        std::vector<uint16_t> Indices;
    } cases[] = {
        {"index never created", 7, 12, 3, {0, 1, 2}},
        {"negative index", -3, 12, 3, {0, 1, 2}},
        {"stride 0", 0, 0, 3, {0, 1, 2}},
        {"stride shorter than a position", 0, 8, 3, {0, 1, 2}},
        {"index past the vertices", 0, 12, 3, {0, 1, 3}},
        {"no triangle", 0, 12, 3, {0, 1}},
    };
    for (const Case& c : cases) {
        size_t before = Log().size();
        EXPECT_EQ(ShadowVolume_InitShadowFromPointers(c.Index, tri.Points.data(), c.Stride, c.Vertices,
                                                      c.Indices.data(), int32_t(c.Indices.size()), 0),
                  0)
            << c.What;
        EXPECT_GT(Log().size(), before) << c.What;
    }
    ID3DXMesh* none = nullptr;
    EXPECT_EQ(ShadowVolume_InitShadowFromMesh(0, &none), 0);
    EXPECT_TRUE(Logged("SHADOW VOLUME : Null mesh"));
    ID3DXMesh* wide = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, D3DFVF_XYZ, nullptr, &wide), S_OK);
    EXPECT_EQ(ShadowVolume_InitShadowFromMesh(0, &wide), 0);
    wide->Release();
    for (int32_t bad : {-1, 9})
        EXPECT_EQ(ShadowVolume_MakeEdges(bad), 0);
    EXPECT_EQ(ShadowVolume_SetShadowMode(9, 1), 0);
    // Drawing without the shared buffer does nothing.
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    D3DXVECTOR3 down{0, -1, 0};
    init(0, tri);
    EXPECT_EQ(ShadowVolume_AddToRenderList(&world, 0, 1, 1, &down, nullptr), 1);
    EXPECT_EQ(ShadowVolume_SilhouetteUnlockRender(), 1);
}

TEST_F(ShadowVolumes, MeshInitialiserReadsTheMeshAndItsBounds) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(4, 4, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_NORMAL, nullptr, &mesh), S_OK);
    Mesh t = tetrahedron();
    BYTE* data;
    mesh->LockVertexBuffer(0, &data);
    for (size_t i = 0; i < 4; ++i)
        std::memcpy(data + 24 * i, &t.Points[i], 12);
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    std::memcpy(data, t.Indices.data(), 24);
    mesh->UnlockIndexBuffer();
    ShadowVolume_Create(1);
    EXPECT_EQ(ShadowVolume_InitShadowFromMesh(1, &mesh), 1);
    mesh->Release();
    const ShadowVolumeSlot& v = volume(1);
    EXPECT_EQ(v.VertexCount, 4);
    EXPECT_EQ(v.IndexCount, 12);
    EXPECT_EQ(v.BoxMax.x, 1);
    EXPECT_EQ(v.VertexBuffer, nullptr);
    EXPECT_GT(v.Radius, 0.5f);
    // Freed, the record stays created and takes a new volume.
    EXPECT_EQ(ShadowVolume_Free(1), 0);
    EXPECT_EQ(volume(1).Edges, nullptr);
    EXPECT_EQ(init(1, square(0)), 1);
}

TEST_F(ShadowVolumes, QueueSharesOneBufferAndKeepsEachVolumesVertices) {
    REQUIRE_DEVICE();
    init(0, square(1));
    init(1, tetrahedron());
    EXPECT_EQ(ShadowVolume_AllocVolumes(64), 0);
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    D3DXVECTOR3 down{0, -1, 0};
    EXPECT_EQ(ShadowVolume_SilhouettePrepare(), 1);
    EXPECT_EQ(ShadowVolume_AddToRenderList(&world, 0, 1, 1, &down, nullptr), 1);
    EXPECT_EQ(volume(0).CapVertexCount + volume(0).QuadVertexCount, 12 + 16);
    EXPECT_EQ(ShadowVolume_AddToRenderList(&world, 1, 1, 1, &down, nullptr), 1);
    EXPECT_EQ(ShadowVolume_SilhouetteUnlockRender(), 1);
    // A point light keeps the extrusion of the last directional recomputation.
    ShadowVolume_SetShadowParameters(0x80000000u, 7.0f);
    D3DXVECTOR3 above{0, 10, 0};
    ShadowVolume_SilhouetteLockBuffer();
    ShadowVolume_AddToRenderList(&world, 0, 1, 0, &above, nullptr);
    EXPECT_EQ(volume(0).Directional, 0);
    EXPECT_FLOAT_EQ(volume(0).Extruded[0].y, 1 - 100 * 9 / std::sqrt(81.0f + 2));
    ShadowVolume_AddToRenderList(&world, 0, 1, 1, &down, nullptr);
    EXPECT_FLOAT_EQ(volume(0).Output[3].y, 1 - 7.0f);
    // A volume larger than the buffer is left out with a log line.
    ShadowVolume_AllocVolumes(2);
    ShadowVolume_SilhouetteLockBuffer();
    EXPECT_EQ(ShadowVolume_AddToRenderList(&world, 0, 1, 1, &down, nullptr), 1);
    EXPECT_TRUE(Logged("more than the shadow buffer")) << Log();
    ShadowVolume_SilhouetteUnlockRender();
    ShadowVolume_LostAll();
    EXPECT_EQ(ShadowVolume_SilhouettePrepare(), 1);
    EXPECT_EQ(ShadowVolume_AddToRenderList(&world, 0, 1, 1, &down, nullptr), 1);
    EXPECT_EQ(ShadowVolume_RenderAlphaBlendedTri(), 1);
}

TEST_F(ShadowVolumes, ShadowDarkensThePlaneOnlyUnderTheCasters) {
    REQUIRE_DEVICE();
    IDirect3DDevice8* device = qx::CurrentDevice();
    D3DXMATRIX view, projection, world;
    D3DXVECTOR3 eye{0, 10, -6}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 3, 1, 0.5f, 500);
    D3DXMatrixIdentity(&world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_WORLD, &world);
    ASSERT_EQ(Viewport_Clear(0, 0), 1);

    // A white ground plane, unlit.
    struct PlaneVertex {
        float X, Y, Z;
        uint32_t Colour;
    } plane[4] = {{-20, 0, -20, 0xFFFFFFFF}, {-20, 0, 20, 0xFFFFFFFF}, {20, 0, 20, 0xFFFFFFFF}, {20, 0, -20, 0xFFFFFFFF}};
    uint16_t planeIndices[6] = {0, 1, 2, 0, 2, 3};
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetTexture(0, nullptr);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, planeIndices, D3DFMT_INDEX16, plane, sizeof(PlaneVertex));

    // Square casters two units above the plane, lit straight from above: one over the
    // origin, a smaller one queued in the same batch over (4, 0, 0).
    init(0, square(2));
    init(1, square(2, 0.5f));
    ShadowVolume_AllocVolumes(64);
    D3DXVECTOR3 down{0, -1, 0};
    D3DXMATRIX shifted;
    D3DXMatrixTranslation(&shifted, 4, 0, 0);
    EXPECT_EQ(ShadowVolume_SilhouettePrepare(), 1);
    EXPECT_EQ(ShadowVolume_AddToRenderList(&world, 0, 1, 1, &down, nullptr), 1);
    EXPECT_EQ(ShadowVolume_AddToRenderList(&shifted, 1, 1, 1, &down, nullptr), 1);
    EXPECT_EQ(ShadowVolume_SilhouetteUnlockRender(), 1);
    EXPECT_EQ(ShadowVolume_RenderAlphaBlendedTri(), 1);
    EXPECT_EQ(ShadowVolume_ResetAll(), 1);

    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    Viewport_Present(0, HWND(0xFFFFFFFF));
    d3d8gl::GetLastFrame(window, pixels, width, height);
    ASSERT_EQ(pixels.size(), 64u * 64u);
    auto red = [&](int x, int y) { return (pixels[size_t(y) * 64 + size_t(x)] >> 16) & 0xFF; };
    // The origin (the middle of the view) lies in the shadow: white under black at alpha 128.
    EXPECT_NEAR(double(red(32, 32)), 127.0, 12.0);
    // The second caster's shadow, drawn from its own vertices in the shared buffer.
    D3DXMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    D3DXVECTOR3 second{4, 0, 0};
    D3DXVec3TransformCoord(&second, &second, &viewProjection);
    int sx = int((second.x + 1) * 32), sy = int((1 - second.y) * 32);
    EXPECT_NEAR(double(red(sx, sy)), 127.0, 12.0) << sx << "," << sy;
    // The plane between and beside the shadows stays white.
    EXPECT_GT(red(4, 32), 240u);
    EXPECT_GT(red((32 + sx) / 2 + 1, 32), 240u);
    EXPECT_GT(red(sx, 60), 240u);
}
