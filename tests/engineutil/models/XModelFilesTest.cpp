// Real .x files from modelling tools, read in place from the shared test data.
#include "models/Entities.h"
#include "models/XModels.h"

#include "resources/LibraryFixture.h"
#include "resources/Materials.h"

#include <cmath>
#include <filesystem>

namespace {

std::string testFile(const char* name) {
    return (torvane::test::testdataDir() / "models" / "x" / name).string();
}

#define REQUIRE_TESTDATA(name)                                                                     \
    if (torvane::test::testdataDir().empty() || !std::filesystem::exists(testFile(name)))         \
    GTEST_SKIP() << "test model " << name << " not found beside the project"

class XModelFiles : public LibraryTest {
protected:
    const qx::ActorModelX& modelOf(int32_t id) {
        return qx::TheXModels.Records[qx::TheEntities.Records[id].XModel];
    }

    // Frames, vertices, materials and bones of a model, as text to compare.
    std::string describe(int32_t id) {
        const qx::ActorModelX& m = modelOf(id);
        std::string out;
        for (qx::ActorFrame* f : m.Frames)
            out += std::string(f->Name) + " ";
        for (qx::XMeshContainer* mc : m.MeshContainers) {
            out += "mesh " + std::to_string(mc->Mesh->GetNumVertices()) + "/" +
                   std::to_string(mc->Mesh->GetNumFaces()) + " bones " + std::to_string(mc->BoneCount);
            for (int32_t g = 0; g < mc->GroupCount; ++g) {
                const D3DMATERIAL8* mat = qx::MaterialById(mc->Groups[g].Material);
                out += " diffuse " + std::to_string(int(mat->Diffuse.r * 100));
            }
        }
        char box[128];
        std::snprintf(box, sizeof box, " box %.3f %.3f %.3f %.3f", m.BoxMin.x, m.BoxMin.y, m.BoxMax.x, m.BoxMax.z);
        return out + box;
    }
};

TEST_F(XModelFiles, SkinnedCubeReadsAlikeInEveryEncoding) {
    REQUIRE_TESTDATA("test_cube_compressed.x");
    std::string seen[3];
    const char* names[] = {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"};
    for (int i = 0; i < 3; ++i) {
        int32_t id = Scene_CreateEntity(testFile(names[i]).c_str(), names[i], 1);
        ASSERT_GE(id, 0) << names[i] << "\n" << Log();
        seen[i] = describe(id);
    }
    EXPECT_NE(seen[0].find("bones 1"), std::string::npos) << seen[0];
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], seen[2]);
}

// The box and sphere take every vertex in model space through its frames, but not one that
// lies exactly at its mesh's origin; the sphere's centre is the vertices' mean.
TEST_F(XModelFiles, BoundsTakeTransformedVerticesButNotOnesAtTheOrigin) {
    folder.write("bounds.x", "xof 0303txt 0032\n"
                             "Frame A { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }\n"
                             " Mesh { 4; 0;0;0;, 1;0;0;, 0;2;0;, 0;0;3;; 2; 3;0,1,2;, 3;0,2,3;; } }\n");
    int32_t id = Scene_CreateEntity((folder / "bounds.x").string().c_str(), "bounds", 0);
    ASSERT_GE(id, 0) << Log();
    const qx::ActorModelX& m = modelOf(id);
    EXPECT_EQ(m.BoxMin, D3DXVECTOR3(10, 0, 0));
    EXPECT_EQ(m.BoxMax, D3DXVECTOR3(11, 2, 3));
    EXPECT_NEAR(m.Centre.x, 31.0f / 3, 1e-5);
    EXPECT_NEAR(m.Centre.y, 2.0f / 3, 1e-6);
    EXPECT_NEAR(m.Centre.z, 1, 1e-6);
    EXPECT_NEAR(m.Radius, std::sqrt(41.0f) / 3, 1e-5) << "the farthest, (10, 0, 3)";
}

TEST_F(XModelFiles, ToolFilesLoad) {
    REQUIRE_TESTDATA("fromtruespace_bin32.x");
    int32_t id = Scene_CreateEntity(testFile("fromtruespace_bin32.x").c_str(), "ts", 1);
    ASSERT_GE(id, 0) << Log();
    EXPECT_GT(modelOf(id).MeshContainers.Size(), 0);
    EXPECT_GT(modelOf(id).Radius, 0);
}

TEST_F(XModelFiles, WusonAnimationSets) {
    REQUIRE_TESTDATA("Testwuson.X");
    int32_t id = Scene_CreateEntity(testFile("Testwuson.X").c_str(), "wuson", 1);
    ASSERT_GE(id, 0) << Log();
    ASSERT_EQ(Entity_GetAnimationCount(id), 3);
    char name[256];
    const char* expected[] = {"Wuson_Run", "Wuson_Walk", "Wuson_Bind"};
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Entity_GetAnimationName(id, i, name), 1);
        EXPECT_STREQ(name, expected[i]);
        // The bind pose has all its keys at time 0.
        EXPECT_EQ(Entity_GetAnimationLength(id, i) > 0, i < 2) << expected[i];
    }
    EXPECT_EQ(Entity_SetAnimationByName(id, "Wuson_Walk"), 1);
    EXPECT_EQ(Entity_GetAnimation(id), 1);
    EXPECT_EQ(Entity_SetAnimationByName(id, "wuson_walk"), -1);
    EXPECT_TRUE(Logged("Animation wuson_walk not found"));
    // The skin follows its bones: a bone moves between two times of the walk.
    EXPECT_GT(modelOf(id).MeshContainers[0]->BoneCount, 30);
    int32_t bone = Entity_GetBoneCount(id) - 1;
    D3DXVECTOR3 offset{0, 0, 0}, a, b;
    Scene_SetTimeElapsed(0);
    Entity_SetKeyFrame(id, 0);
    Scene_UpdateEntity(id, 0);
    Entity_GetBonePosition(id, bone, &offset, &a);
    Entity_SetKeyFrame(id, float(Entity_GetAnimationLength(id, 1)) / 2);
    Scene_UpdateEntity(id, 0);
    Entity_GetBonePosition(id, bone, &offset, &b);
    D3DXVECTOR3 moved{a.x - b.x, a.y - b.y, a.z - b.z};
    EXPECT_GT(D3DXVec3Length(&moved), 1e-3);
}

TEST_F(XModelFiles, BonesWithoutFramesStayAsModelled) {
    REQUIRE_TESTDATA("anim_test.x");
    int32_t id = Scene_CreateEntity(testFile("anim_test.x").c_str(), "anim", 1);
    ASSERT_GE(id, 0) << Log();
    EXPECT_TRUE(Logged("have no frame in")) << Log();
    Scene_SetTimeElapsed(40);
    for (int i = 0; i < 5; ++i)
        Scene_UpdateEntity(id, 0);
}

TEST_F(XModelFiles, MaterialsFindTheirTexturesBesideTheModel) {
    REQUIRE_TESTDATA("kwxport_test_cubewithvcolors.x");
    REQUIRE_DEVICE();
    int32_t id = Scene_CreateEntity(testFile("kwxport_test_cubewithvcolors.x").c_str(), "kw", 1);
    ASSERT_GE(id, 0) << Log();
    ASSERT_EQ(Entity_GetMaterialCount(id), 3);
    for (int32_t g = 0; g < 3; ++g)
        EXPECT_NE(Entity_GetTexture(id, g), 0) << "group " << g << "\n" << Log();
    EXPECT_TRUE(Logged("Texture found in"));
}

TEST_F(XModelFiles, OutOfRangeSkinWeightsAreRefused) {
    REQUIRE_TESTDATA("malformed_skinweights_oob.x");
    EXPECT_EQ(Scene_CreateEntity(testFile("malformed_skinweights_oob.x").c_str(), "bad", 1), -1);
    EXPECT_TRUE(Logged("refused")) << Log();
    for (int32_t i = 0; i < qx::TheXModels.Count; ++i)
        EXPECT_FALSE(qx::TheXModels.Records[i].Used);
}

} // namespace
