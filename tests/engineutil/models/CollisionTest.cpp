// Ray tests and the bounce: triangles, boxes, spheres, meshes and entities.
#include "models/BoundingVolumes.h"
#include "models/Collision.h"
#include "models/Entities.h"

#include "XFixtures.h"
#include "resources/LibraryFixture.h"
#include "world/Atmosphere.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

void expectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

TEST(TriangleRay, HitsBothFacesEdgesAndBehind) {
    // A right triangle in the plane z = 0, so u is the hit's x and v its y.
    const D3DXVECTOR3 v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
    // T counts in lengths of Direction, not in units: from z = -1 with direction (0, 0, 2) the
    // plane is reached at 0.5. A plane behind the origin gives a negative T and still counts as a
    // hit.
    const struct {
        const char* What;
        D3DXVECTOR3 Origin, Direction;
        int32_t Hit;
        float T, U, V;
    } cases[] = {
        {"front", {0.25f, 0.25f, -2}, {0, 0, 1}, 1, 2, 0.25f, 0.25f},
        {"back face", {0.25f, 0.25f, 2}, {0, 0, -1}, 1, 2, 0.25f, 0.25f},
        {"behind the origin", {0.25f, 0.25f, 2}, {0, 0, 1}, 1, -2, 0.25f, 0.25f},
        {"through a corner", {1, 0, -1}, {0, 0, 1}, 1, 1, 1, 0},
        {"on the long edge", {0.5f, 0.5f, -1}, {0, 0, 2}, 1, 0.5f, 0.5f, 0.5f},
        {"parallel", {0, 0, -1}, {1, 0, 0}, 0, 0, 0, 0},
        {"beside", {2, 2, -1}, {0, 0, 1}, 0, 0, 2, 0},
    };
    for (const auto& c : cases) {
        float t = 0, u = 0, v = 0;
        D3DXVECTOR3 point, normal;
        EXPECT_EQ(Triangle_RayCollision(&c.Origin, &c.Direction, &v0, &v1, &v2, &t, &u, &v, &point,
                                        &normal),
                  c.Hit)
            << c.What;
        if (c.Hit) {
            EXPECT_NEAR(t, c.T, 1e-5) << c.What;
            EXPECT_NEAR(v, c.V, 1e-5) << c.What;
            // The normal is the triangle's own and does not turn towards the ray: the back face
            // case expects +Z too.
            expectNear(normal, {0, 0, 1}, c.What);
        }
        // The case beside the triangle is a miss with u = 2, outside 0 to 1; a zero U is not
        // checked, which leaves out the parallel case.
        if (c.U != 0) {
            EXPECT_NEAR(u, c.U, 1e-5) << c.What << ": u is written even when rejected";
        }
    }
    float t = 0, u = 0, v = 0;
    D3DXVECTOR3 o{0.2f, 0.2f, -1}, d{0, 0, 1};
    EXPECT_EQ(Triangle_RayCollision(&o, &d, &v0, &v1, &v2, &t, &u, &v, nullptr, nullptr), 1);
    // The D3DX-style tests count only hits ahead, strictly below the maximum.
    EXPECT_EQ(D3DX_IntersectTri(&v0, &v1, &v2, &o, &d, 1.0f), 0);
    // The hit lies at exactly 1, which equals the maximum above and is refused; 1.01 lets it
    // through.
    EXPECT_EQ(D3DX_IntersectTri(&v0, &v1, &v2, &o, &d, 1.01f), 1);
    float dist = 0;
    EXPECT_NE(D3DX_IntersectTri2(&v0, &v1, &v2, &o, &d, &dist, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_NEAR(dist, 1, 1e-6);
}

TEST(BoundingVolumes, SegmentBoxAndRaySphere) {
    // No device is created in this test, so this set-up has to be called by hand before the box
    // tests.
    Boundings_Init();
    const D3DXVECTOR3 lo{-1, -1, -1}, hi{1, 1, 1};
    D3DXVECTOR3 p, n;
    // Enters through -Z, leaves through +Y: the entry is reported.
    D3DXVECTOR3 s{0, 0, -3}, seg{0, 1.5f, 4};
    ASSERT_EQ(BoundingBox2_Test(&s, &seg, &lo, &hi, nullptr, &p, &n), 1);
    expectNear(p, {0, 0.75f, -1}, "entry");
    expectNear(n, {0, 0, -1}, "entry normal");
    // Ends at z = -1.05, short of the face by 0.05, and misses; the next segment passes 0.05
    // beside the box and hits, so the tolerance widens the sides without lengthening the segment.
    D3DXVECTOR3 s2{0, 0, -3}, shortSeg{0, 0, 1.95f};
    EXPECT_EQ(BoundingBox2_Test(&s2, &shortSeg, &lo, &hi, nullptr, &p, &n), 0);
    D3DXVECTOR3 s3{1.05f, 0, -3}, seg3{0, 0, 6};
    EXPECT_EQ(BoundingBox2_Test(&s3, &seg3, &lo, &hi, nullptr, &p, &n), 1) << "within the tolerance";

    // The line crosses the sphere at z = 1 and z = -1. The entry is reported even though it lies
    // behind the start, and t is a distance, -1.5, although the direction has length 2.
    D3DXVECTOR3 centre{0, 0, 0}, inside{0, 0, 0.5f}, dir{0, 0, 2};
    float t = 0;
    ASSERT_EQ(BoundingSphere2_Test(&inside, &dir, &centre, 1, &t, &p, &n), 1);
    EXPECT_NEAR(t, -1.5f, 1e-5);
    expectNear(p, {0, 0, -1}, "behind");
    D3DXVECTOR3 tangent{1, 0, -5}, ahead{0, 0, 1};
    ASSERT_EQ(BoundingSphere2_Test(&tangent, &ahead, &centre, 1, &t, &p, &n), 1);
    expectNear(p, {1, 0, 0}, "tangent");
}

TEST(Physics, BounceKeepsTheSpeed) {
    // The expected values mirror v as v - 2(v.n)n: (1, -1, 0) has v.n = -1 and becomes (1, 1, 0).
    // Zero speed must come out as zero.
    const struct {
        D3DVECTOR V, N, Out;
    } cases[] = {{{0, -2, 0}, {0, 1, 0}, {0, 2, 0}}, {{1, -1, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
    for (const auto& c : cases) {
        D3DVECTOR r;
        EXPECT_EQ(Physics_Bounce(&c.V, &c.N, &r), 1);
        EXPECT_NEAR(r.x, c.Out.x, 1e-5);
        EXPECT_NEAR(r.y, c.Out.y, 1e-5);
        EXPECT_NEAR(r.z, c.Out.z, 1e-5);
    }
}

TEST(MeshCollision, ModesAndWorldScale) {
    Boundings_Init(); // device creation does this for the engine core
    ID3DXMesh* sphere = nullptr;
    ASSERT_EQ(D3DXCreateSphere(nullptr, 1, 16, 8, &sphere, nullptr), S_OK);
    std::vector<FaceNormalRecord> faces(sphere->GetNumFaces());
    Mesh_CreateNormalArray(&sphere, faces.data());
    std::vector<uint32_t> values(faces.size());
    // Starting at 100 ties each value to its face index and keeps it apart from the zero of a
    // cleared record.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint32_t(100 + i);
    D3DXMATRIX world;
    D3DXMatrixScaling(&world, 2, 2, 2);
    D3DXVECTOR3 centre{0, 0, 0}, lo{-1, -1, -1}, hi{1, 1, 1};
    // In world space the sphere has radius 2, so it is first met at z = -2; shortEnd stops one
    // unit before that.
    D3DXVECTOR3 start{0, 0, -10}, end{0, 0, 10}, shortEnd{0, 0, -3};
    EntityHitResult hit{};
    // Mesh mode: the face's value and a world distance of about 10 - 2.
    ASSERT_EQ(Mesh_Collision(&sphere, faces.data(), &centre, 1, &lo, &hi, values.data(), &start,
                             &end, &world, &hit, 2), 1);
    EXPECT_EQ(hit.Hit, 1);
    EXPECT_NEAR(hit.Distance, 8, 0.1);
    EXPECT_EQ(hit.FaceValue, 100 + hit.FaceIndex);
    EXPECT_NEAR(D3DXVec3Length(&hit.Normal), 1, 1e-4);
    // Reaching the mesh only beyond the end point: no hit and a record of zeros.
    EXPECT_EQ(Mesh_Collision(&sphere, faces.data(), &centre, 1, &lo, &hi, values.data(), &start,
                             &shortEnd, &world, &hit, 2), 0);
    EntityHitResult zero{};
    // The record still held the earlier result before this call, so the byte comparison shows that
    // a miss wipes it whole.
    EXPECT_EQ(std::memcmp(&hit, &zero, sizeof hit), 0);
    // Box mode leaves the mesh fields at zero; an unknown mode is a cleared miss.
    ASSERT_EQ(Mesh_Collision(&sphere, faces.data(), &centre, 1, &lo, &hi, values.data(), &start,
                             &end, &world, &hit, 0), 1);
    EXPECT_EQ(hit.FaceValue, 0u);
    expectNear(hit.Normal, {0, 0, -1}, "box face");
    EXPECT_NEAR(hit.Distance, 8, 1e-4);
    EXPECT_EQ(Mesh_Collision(&sphere, faces.data(), &centre, 1, &lo, &hi, values.data(), &start,
                             &end, &world, &hit, -4), 0);
    EXPECT_EQ(std::memcmp(&hit, &zero, sizeof hit), 0);
    // The advanced test measures in model space and keeps the record on a miss.
    EntityHitResult advanced{};
    ASSERT_EQ(Mesh_AdvancedCollision(&sphere, faces.data(), &centre, 0, 0, &start, &end, &world, &advanced), 1);
    // Undoing the scale of 2 puts the start at z = -5 and the surface at -1, hence 4. The normal
    // keeps the matrix's factor of 2 instead of being normalised.
    EXPECT_NEAR(advanced.Distance, 4, 0.05);
    EXPECT_NEAR(D3DXVec3Length(&advanced.Normal), 2, 1e-3);
    advanced.Entity = 42;
    EXPECT_EQ(Mesh_AdvancedCollision(&sphere, faces.data(), &centre, 0, 0, &start, &shortEnd, &world, &advanced), 0);
    EXPECT_EQ(advanced.Entity, 42);
    sphere->Release();
}

class EntityRays : public LibraryTest {};

TEST_F(EntityRays, SceneFindsTheNearestEntity) {
    Boundings_Init();
    folder.write("quad.x", xfixtures::TexturedQuad(""));
    std::string path = (folder / "quad.x").string();
    int32_t far = Scene_CreateEntity(path.c_str(), "far", 0);
    int32_t near = Scene_CreateEntity(path.c_str(), "near", 0);
    Entity_SetPosition(far, 0, 0, 10);
    Entity_SetPosition(near, 0, 0, 5);
    Scene_UpdateEntity(far, 1);
    Scene_UpdateEntity(near, 1);
    D3DXVECTOR3 start{0.5f, 0.5f, -5}, end{0.5f, 0.5f, 50};
    float distance = 0;
    int32_t entity = -1;
    ASSERT_EQ(Scene_Collide(&start, &end, &distance, &entity, 0, 1), 1);
    EXPECT_EQ(entity, near);
    EXPECT_NEAR(distance, 10, 1e-3);
    ASSERT_EQ(Scene_Collide(&start, &end, &distance, &entity, 0, 0), 1);
    EXPECT_EQ(entity, far) << "first-hit mode answers in id order";
    EntityHitResult hit{};
    ASSERT_EQ(Scene_AdvancedCollision(&start, &end, &hit, 0, 1), 1);
    EXPECT_EQ(hit.Entity, near);
    EXPECT_EQ(hit.HitSet, 1);
    // Hits at 9999 or farther do not count in nearest mode.
    Entity_SetPosition(far, 0, 0, 20000);
    // Takes the near entity out, leaving the far one at a distance of 20005; the segment's end
    // lies beyond it, so its length is not what turns the hit down.
    Entity_Enable(near, 0);
    Scene_UpdateEntity(far, 1);
    D3DXVECTOR3 farEnd{0.5f, 0.5f, 30000};
    EXPECT_EQ(Scene_Collide(&start, &farEnd, &distance, &entity, 0, 1), 0);
    EXPECT_EQ(Entity_AdvancedCollision(far, &start, &farEnd, &hit, -1), 0);
}

class BoxDrawing : public LibraryTest {};

// The box is drawn without fog and leaves the atmosphere's fog as it found it.
TEST_F(BoxDrawing, PutsTheAtmosphereFogBack) {
    REQUIRE_DEVICE();
    IDirect3DDevice8* device = qx::CurrentDevice();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const D3DXVECTOR3 min{-1, -1, -1}, max{1, 1, 1};
    // Both states are needed: a draw that switched fog on regardless would pass with 1 and fail
    // with 0.
    for (int32_t enabled : {1, 0}) {
        SCOPED_TRACE(enabled);
        Atmosphere_FogSetParameters(2.0f, 40.0f, 0.25f);
        Atmosphere_FogSetEnable(enabled);
        ASSERT_EQ(Viewport_Clear(0, 0), 1);
        EXPECT_EQ(BoundingBox_Draw(&min, &max, &identity, 0xFFFF0000u), 1);
        DWORD fog = 7, start = 0;
        device->GetRenderState(D3DRS_FOGENABLE, &fog);
        EXPECT_EQ(fog, DWORD(enabled));
        if (enabled) {
            device->GetRenderState(D3DRS_FOGSTART, &start);
            float value;
            // The render state holds the float's bits in a DWORD; a cast would convert the integer
            // 0x40000000 instead of giving 2.0.
            std::memcpy(&value, &start, 4);
            EXPECT_EQ(value, 2.0f);
        }
        Viewport_Present(0, HWND(0xFFFFFFFF));
    }
}

} // namespace
