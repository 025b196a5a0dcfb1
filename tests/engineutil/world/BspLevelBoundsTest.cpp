// What a level builds and what a frame of it does, bounded by what the file stores however its
// records share the runs of other lumps; and an honest level at the limits of the format's
// later compile tools, which loads and draws.
#include "BspLevelFixture.h"
#include "BspShapes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using bsptest::File;

class BspLevelBounds : public BspLevelTest {
protected:
    // The camera at a point of the file's space, in the world.
    D3DXVECTOR3 worldPoint(const BSPLevel& l, float x, float y, float z) {
        D3DXVECTOR3 world;
        const D3DXVECTOR3 file(-x, y, z);
        D3DXVec3TransformCoord(&world, &file, &l.World);
        return world;
    }

    // The faces a frame flags as a plain walk finds them: every model's leaf found alone, every
    // visible set read and every listed leaf tested again for each model.
    static std::vector<uint8_t> flaggedModelByModel(BSPLevel& l, const D3DXVECTOR3& camera) {
        std::vector<uint8_t> flags(size_t(l.FaceCount), 0);
        auto flagLeaf = [&](int32_t leaf) {
            const BSPLeaf& f = l.Leaves[leaf];
            if (qx::IsSphereInFrustum(&f.Centre, &f.Radius, &l.World))
                for (int32_t k = 0; k < f.FaceCount; ++k)
                    flags[size_t(f.Faces[k])] = 1;
        };
        if (!l.UseVisibility) {
            for (int32_t leaf = 0; leaf < l.LeafCount; ++leaf)
                flagLeaf(leaf);
            return flags;
        }
        for (int32_t model = 0; model < l.ModelCount; ++model) {
            qx::DecompressVisibility(l, qx::FindLeaf(l, model, camera), model);
            const std::vector<int32_t> seen(l.VisibleLeaves, l.VisibleLeaves + l.VisibleLeafCount);
            for (int32_t leaf : seen)
                flagLeaf(leaf);
        }
        return flags;
    }
};

TEST_F(BspLevelBounds, FacesNamingMoreCornersThanTheFileStoresAreRefusedAtOnce) {
    REQUIRE_DEVICE();
    // Ten faces on one run of 65,535 surface edges: 655,350 corners from 300 KB.
    const int32_t index = load(bsptest::facesSharingAnEdgeRun(10));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(logged("room.bsp is damaged (its faces name more corners than the file stores)"), 1u)
        << Log();
    const BSPLevel& refused = level(qx::BSPLevels().Count - 1);
    EXPECT_FALSE(refused.Faces || refused.Vertices || refused.VertexBuffer || refused.Complete);

    // Faces sharing a run, as long as the file pays for their corners, load and draw.
    const int32_t shared = load(bsptest::facesSharingAnEdgeRun(40, 4), nullptr, 0, "few.bsp");
    ASSERT_GE(shared, 0);
    EXPECT_EQ(level(shared).FaceCount, 11 + 40);
    EXPECT_EQ(level(shared).TotalVertices, 11 * 4 + 40 * 4);
    lookFrom(-64, 0, 48);
    drawFrame();
    EXPECT_EQ(level(shared).FacesDrawn, 10);
}

TEST_F(BspLevelBounds, LeavesNamingOneRunOfMarksShareIt) {
    REQUIRE_DEVICE();
    for (const bool overlapping : {false, true}) {
        // 200 leaves each naming 65,535 marked faces, the same run or each one mark on.
        const int32_t index = load(bsptest::leavesSharingAMarkRun(200, 65535, overlapping));
        ASSERT_GE(index, 0) << overlapping;
        const BSPLevel& l = level(index);
        const BSPLeaf& first = l.Leaves[bsptest::kRoomLeaves];
        for (int32_t k = 0; k < 200; ++k) {
            const BSPLeaf& leaf = l.Leaves[bsptest::kRoomLeaves + k];
            ASSERT_EQ(leaf.FaceCount, 65535) << k;
            ASSERT_EQ(leaf.Faces, first.Faces + (overlapping ? k : 0)) << k;
        }
        EXPECT_EQ(first.Faces[12], 1);
        BSPSystem_Destroy(index);
    }
}

TEST_F(BspLevelBounds, FacesNamingOneLightmapShareItsPlace) {
    REQUIRE_DEVICE();
    // 50 floors naming one lightmap of 301 x 301 luxels: each once had a page of its own.
    const int32_t index = load(bsptest::facesSharingALightmap(50));
    ASSERT_GE(index, 0);
    const BSPLevel& l = level(index);
    EXPECT_EQ(l.LightmapPageCount, 1);
    const BSPFace& floor = l.Faces[11];
    ASSERT_EQ(floor.LightmapWidth, 301.0f);
    for (int32_t f = 12; f < l.FaceCount; ++f) {
        ASSERT_EQ(l.Faces[f].Lightmap, floor.Lightmap) << f;
        for (int32_t k = 0; k < 4; ++k) {
            ASSERT_EQ(l.Faces[f].Vertices[k].LightmapU, floor.Vertices[k].LightmapU) << f;
            ASSERT_EQ(l.Faces[f].Vertices[k].LightmapV, floor.Vertices[k].LightmapV) << f;
        }
    }
}

// Floors of 2 x 2 up to 60 x 60 luxels all naming the last 10,800 bytes of the lighting: their
// regions would hold 73,810 luxels, a luxel for each byte allows 20,000 or so.
TEST_F(BspLevelBounds, LightmapsNamingMoreLuxelsThanTheLightingStoresAreLeftOut) {
    REQUIRE_DEVICE();
    File f = bsptest::facesSharingALightmap(1, 60);
    const bsptest::Face quad = f.Faces.back();
    f.Faces.pop_back();
    const float alongX[4] = {1, 0, 0, 0}, alongY[4] = {0, 1, 0, 0};
    for (int side = 2; side <= 60; ++side) {
        const float extent = 16.0f * float(side - 1);
        f.addFace({{extent, extent, -1}, {extent, 0, -1}, {0, 0, -1}, {0, extent, -1}}, 1, alongX,
                  alongY, false);
        f.Faces.back().LightOffset = quad.LightOffset;
    }
    const int32_t index = load(f);
    ASSERT_GE(index, 0);
    const BSPLevel& l = level(index);
    int64_t luxels = 0, left = 0;
    for (int32_t face = 11; face < l.FaceCount; ++face) {
        if (l.Faces[face].Lightmap < 0)
            ++left;
        else
            luxels += int64_t(l.Faces[face].LightmapWidth * l.Faces[face].LightmapHeight);
    }
    EXPECT_GT(left, 0);
    EXPECT_LE(luxels, int64_t(f.Lighting.size()));
    EXPECT_EQ(logged("name more luxels than the lighting lump stores; drawn without one (" +
                     std::to_string(left) + " face(s))"),
              1u)
        << Log();
    EXPECT_EQ(l.Faces[11].Lightmap, 0) << "the first fit";
}

// Whatever the models and leaves share, a frame flags exactly the faces that walking every
// model's tree and visible set on its own flags.
TEST_F(BspLevelBounds, AFrameFlagsWhatEachModelSeesOnItsOwn) {
    REQUIRE_DEVICE();
    struct Case {
        const char* what;
        std::function<File()> make;
    };
    auto withModels = [](std::vector<int32_t> heads) {
        File f = bsptest::oneRoom();
        for (int32_t head : heads)
            f.Models.push_back({{0, 0, 0}, {16, 16, 16}, head, 0, 0, 0});
        return f;
    };
    const Case cases[] = {
        {"the room", [] { return bsptest::oneRoom(); }},
        {"models at the root, in the closet, in a leaf without data, nowhere",
         [&] {
             return withModels({0, 0, -(bsptest::kClosetLeaf + 1), -2, -1, 77, 1});
         }},
        {"a node graph in a cycle beside a sound one",
         [&] {
             File f = withModels({2, 0});
             f.Nodes.push_back({1, 3, -2});
             f.Nodes.push_back({0, 2, -3});
             return f;
         }},
        {"the world's leaf without visibility data",
         [] {
             File f = bsptest::oneRoom();
             f.Leaves[1].VisibilityOffset = f.Leaves[2].VisibilityOffset = -1;
             return f;
         }},
        {"visibility data with runs of no leaves",
         [] {
             File f = bsptest::oneRoom();
             f.Visibility = std::string("\x00\x00\x00\x00\x03\x00\x00\x00\x01\x00\x01", 11) +
                            std::string("\x00\x02\x00\x00\x01", 5);
             f.Leaves[bsptest::kClosetLeaf].VisibilityOffset = 11;
             return f;
         }},
        {"leaves sharing a run of marks", [] { return bsptest::leavesSharingAMarkRun(40, 30); }},
        {"leaves on overlapping runs", [] { return bsptest::leavesSharingAMarkRun(40, 30, true); }},
        {"models seeing many leaves", [] { return bsptest::modelsSeeingManyLeaves(30, 30); }},
        {"models in leaves of their own", [] { return bsptest::modelsInLeavesOfTheirOwn(30); }},
    };
    struct Camera {
        float x, y, z, dx, dy, dz;
    };
    const Camera cameras[] = {{-64, 0, 48, 1, 0, 0}, {64, 0, 48, -1, 0, 0},
                              {232, 0, 48, 1, 0, 0}, {-64, 0, 48, 0, 1, 0},
                              {0, 0, 900, 1, 0, -1}, {5000, 5000, 5000, -1, -1, -1}};
    for (const Case& c : cases) {
        const int32_t index = load(c.make());
        ASSERT_GE(index, 0) << c.what;
        BSPLevel& l = level(index);
        for (const int32_t useVisibility : {1, 0}) {
            l.UseVisibility = useVisibility;
            for (const Camera& at : cameras) {
                lookFrom(at.x, at.y, at.z, at.dx, at.dy, at.dz);
                const D3DXVECTOR3 camera = worldPoint(l, at.x, at.y, at.z);
                const std::vector<uint8_t> expected = flaggedModelByModel(l, camera);
                // Twice: what one frame keeps must not change the next.
                for (int frame = 0; frame < 2; ++frame) {
                    qx::FlagVisibleFaces(l, camera);
                    ASSERT_EQ(std::vector<uint8_t>(l.FaceVisible, l.FaceVisible + l.FaceCount),
                              expected)
                        << c.what << " from " << at.x << "," << at.y << "," << at.z
                        << (useVisibility ? "" : " without visibility");
                }
            }
        }
        BSPSystem_Destroy(index);
    }
}

// Models each finding the camera in a leaf of its own, whose visible sets overlap in the
// visibility data: a frame reads no more than the data's size and a few sets, and past that
// lists every leaf, as for a world leaf without visibility data.
TEST_F(BspLevelBounds, AFrameReadsVisibleSetsWithinWhatTheLevelStores) {
    REQUIRE_DEVICE();
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"sets of every leaf", bsptest::modelsInLeavesOfTheirOwn(2000).bytes()},
        {"sets of every eighth leaf", bsptest::modelsInLeavesOfTheirOwn(2000, '\x01').bytes()},
        {"leaves over the models", bsptest::modelsInLeavesOfTheirOwnOverTheirModels(2000)},
    };
    for (const auto& c : cases) {
        const int32_t index = load(c.bytes);
        ASSERT_GE(index, 0) << c.what;
        BSPLevel& l = level(index);
        lookFrom(-64, 0, 48);
        qx::FlagVisibleFaces(l, worldPoint(l, -64, 0, 48));
        const int64_t row = l.LeafCount / 8 + 2; // codes a set holds at most
        EXPECT_LE(l.Work.CodesRead, l.VisibilityBytes + 5 * row)
            << c.what << ": 2,000 sets of some " << row << " codes, " << l.VisibilityBytes
            << " bytes in all";
        std::vector<int32_t> everyLeaf;
        for (int32_t leaf = 1; leaf < l.LeafCount; ++leaf)
            if (qx::IsSphereInFrustum(&l.Leaves[leaf].Centre, &l.Leaves[leaf].Radius, &l.World))
                everyLeaf.push_back(leaf);
        std::vector<int32_t> listed(l.VisibleLeaves, l.VisibleLeaves + l.VisibleLeafCount);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, everyLeaf) << c.what;
        BSPSystem_Destroy(index);
    }
}

TEST_F(BspLevelBounds, ALevelAtTheLimitsOfTheCompileToolsLoadsAndDraws) {
    REQUIRE_DEVICE();
    const File limits = bsptest::levelAtTheLimits();
    ASSERT_EQ(limits.Faces.size(), size_t(bsptest::kLimitFaces));
    ASSERT_EQ(limits.SurfaceEdges.size(), size_t(bsptest::kLimitSurfaceEdges));
    ASSERT_EQ(limits.Leaves.size(), size_t(bsptest::kLimitLeaves));
    ASSERT_EQ(limits.MarkSurfaces.size(), size_t(bsptest::kLimitMarks));
    ASSERT_EQ(limits.Models.size(), size_t(bsptest::kLimitModels));
    ASSERT_EQ(limits.Textures.size(), size_t(bsptest::kLimitTextures));
    ASSERT_EQ(limits.Visibility.size(), bsptest::kLimitVisibility);
    ASSERT_LE(limits.Lighting.size(), bsptest::kLimitLighting);
    ASSERT_GT(limits.Lighting.size(), bsptest::kLimitLighting - 1000);

    const int32_t index = load(limits, nullptr, 0, "limits.bsp");
    ASSERT_GE(index, 0) << Log();
    const BSPLevel& l = level(index);
    EXPECT_EQ(l.FaceCount, bsptest::kLimitFaces);
    EXPECT_EQ(l.TotalVertices, bsptest::kLimitSurfaceEdges);
    EXPECT_EQ(l.LeafCount, bsptest::kLimitLeaves);
    EXPECT_EQ(l.ModelCount, bsptest::kLimitModels);
    EXPECT_EQ(l.EntityCount, bsptest::kLimitModels + 1);
    EXPECT_EQ(l.IndexFormat, D3DFMT_INDEX32);
    for (int32_t f = 0; f < l.FaceCount; ++f)
        ASSERT_EQ(l.Faces[f].LightmapWidth * l.Faces[f].LightmapHeight, 225.0f) << f;
    EXPECT_GE(l.LightmapPageCount, 73); // 17 x 17 texels a face, 900 on a page
    EXPECT_EQ(logged("Couldn't load the texture T0000 (4096 in all: T0000, T0001, T0002, ...)\n"),
              1u);

    // From the player start, looking ahead and down at the floor.
    lookFrom(14336, 14336, 400, 1, 0, -1);
    EXPECT_NE(drawFrame(), 0xFF000000u) << "the floor";
    EXPECT_GT(level(index).FacesDrawn, 20);
}

} // namespace
