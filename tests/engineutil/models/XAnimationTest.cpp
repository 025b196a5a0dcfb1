// Sampling of X animation sets into the frames, bone overrides and the key-frame clock.
#include "models/Entities.h"
#include "models/XModels.h"

#include "XFixtures.h"
#include "resources/LibraryFixture.h"
#include "resources/Materials.h"

#include <cmath>

namespace {

class XAnimation : public LibraryTest {
protected:
    int32_t load(const std::string& keys, const std::string& extra = "") {
        folder.write("arm.x", xfixtures::AnimatedArm(keys, extra));
        return Scene_CreateEntity((folder / "arm.x").string().c_str(), "arm", 0);
    }

    // The arm's matrix after an update at the given key frame (the entity sits at the origin).
    D3DXMATRIX armAt(int32_t id, float key) {
        Scene_SetTimeElapsed(0);
        Entity_SetKeyFrame(id, key);
        Scene_UpdateEntity(id, 0);
        D3DXMATRIX m;
        D3DXVECTOR3 zero{0, 0, 0};
        EXPECT_EQ(Entity_GetBoneMatrix(id, 1, &zero, &m), 1);
        return m;
    }
};

void expectTranslation(const D3DXMATRIX& m, float x, float y, float z, const char* what) {
    EXPECT_NEAR(m._41, x, 1e-4) << what;
    EXPECT_NEAR(m._42, y, 1e-4) << what;
    EXPECT_NEAR(m._43, z, 1e-4) << what;
}

TEST_F(XAnimation, PositionKeysInterpolateAndWrap) {
    int32_t id = load("2; 3; 0;3;0,0,0;;, 10;3;10,0,0;;, 20;3;20,20,0;;;");
    ASSERT_GE(id, 0);
    EXPECT_EQ(Entity_GetAnimationLength(id, 0), 20);
    const struct {
        float Key;
        D3DXVECTOR3 At;
    } cases[] = {{0, {0, 0, 0}}, {5, {5, 0, 0}}, {15, {15, 10, 0}}, {25, {5, 0, 0}}, {-5, {0, 0, 0}}};
    for (const auto& c : cases) {
        std::string what = "key " + std::to_string(c.Key);
        expectTranslation(armAt(id, c.Key), c.At.x, c.At.y, c.At.z, what.c_str());
    }
    float key = 0;
    Entity_SetKeyFrame(id, 45);
    ASSERT_EQ(Entity_GetKeyFrame(id, &key), 1);
    EXPECT_FLOAT_EQ(key, 5);
}

TEST_F(XAnimation, ShorterListsHoldTheirFirstKeyPastTheirEnd) {
    // A second animation of Body makes the set 20 long; Arm's list ends at 10.
    int32_t id = load("2; 2; 0;3;1,0,0;;, 10;3;2,0,0;;;",
                      " Animation { { Body } AnimationKey { 2; 2; 0;3;0,0,0;;, 20;3;0,0,0;;; } }\n");
    ASSERT_GE(id, 0);
    expectTranslation(armAt(id, 15), 1, 0, 0, "past the list's end");
}

TEST_F(XAnimation, MatrixKeysStepAfterTheMiddle) {
    int32_t id = load("4; 2; 0;16;1,0,0,0,0,1,0,0,0,0,1,0,1,1,1,1;;, "
                      "10;16;1,0,0,0,0,1,0,0,0,0,1,0,2,2,2,1;;;");
    ASSERT_GE(id, 0);
    Entity_SetAnimation(id, 0);
    // Length 10: sample inside the first period.
    expectTranslation(armAt(id, 5), 1, 1, 1, "f = 0.5 keeps the earlier key");
    expectTranslation(armAt(id, 5.5f), 2, 2, 2, "f > 0.5 takes the later key");
}

TEST_F(XAnimation, RotationKeepsFileTranslationAndNegatesW) {
    // One key, 90 degrees about z written as (w, x, y, z).
    int32_t id = load("0; 1; 0;4;0.7071068,0,0,0.7071068;;;");
    ASSERT_GE(id, 0);
    D3DXMATRIX m = armAt(id, 3);
    expectTranslation(m, 7, 8, 9, "file translation");
    // w negated before the matrix: the rotation turns x towards -y.
    EXPECT_NEAR(m._11, 0, 1e-5);
    EXPECT_NEAR(m._12, -1, 1e-5);
    EXPECT_NEAR(m._21, 1, 1e-5);
}

TEST_F(XAnimation, BoneOverridesReplaceOrCombine) {
    int32_t id = load("2; 2; 0;3;1,0,0;;, 10;3;1,0,0;;;");
    ASSERT_GE(id, 0);
    D3DXMATRIX lift;
    D3DXMatrixTranslation(&lift, 0, 5, 0);
    ASSERT_EQ(Entity_SetBoneMatrix(id, 1, &lift, 0, 1), 1);
    expectTranslation(armAt(id, 2), 0, 5, 0, "replaced");
    ASSERT_EQ(Entity_SetBoneMatrix(id, 1, &lift, 1, 1), 1);
    expectTranslation(armAt(id, 2), 1, 5, 0, "combined in front");
    EXPECT_EQ(Entity_SetBoneMatrix(id, 9, &lift, 1, 1), 0);
}

TEST_F(XAnimation, BoneQueriesAreChecked) {
    int32_t id = load("2; 1; 0;3;1,2,3;;;");
    ASSERT_GE(id, 0);
    EXPECT_EQ(Entity_GetBoneCount(id), 2);
    char name[256] = {};
    ASSERT_EQ(Entity_GetBoneName(id, 1, name), 1);
    EXPECT_STREQ(name, "Arm");
    EXPECT_EQ(Entity_GetBoneParent(id, 1), 0);
    EXPECT_EQ(Entity_GetBoneParent(id, 0), -1) << "a top-level frame has no parent bone";
    Entity_SetPosition(id, 100, 0, 0);
    armAt(id, 0);
    D3DXVECTOR3 offset{0, 0, 0}, at;
    ASSERT_EQ(Entity_GetBonePosition(id, 1, &offset, &at), 1);
    EXPECT_NEAR(at.x, 101, 1e-4) << "bone positions are in world space";
    for (int32_t bone : {-1, 2, 1000}) {
        EXPECT_EQ(Entity_GetBonePosition(id, bone, &offset, &at), 0);
        EXPECT_EQ(Entity_GetBoneName(id, bone, name), 0);
    }
}

TEST_F(XAnimation, KeyFrameClockRefusesBrokenTimes) {
    int32_t id = load("2; 2; 0;3;0,0,0;;, 10;3;10,0,0;;;");
    ASSERT_GE(id, 0);
    EXPECT_EQ(Entity_SetKeyFrame(id, NAN), 0);
    EXPECT_EQ(Entity_SetSpeed(id, INFINITY), 0);
    // Play-once stops at the last key; the custom range wraps in one step on huge times.
    Entity_SetSpeed(id, 1000);
    Entity_SetAnimationLoop(id, 0);
    Scene_SetTimeElapsed(1000);
    Scene_UpdateEntity(id, 0);
    EXPECT_EQ(Entity_IsAnimationFinished(id), 1);
    EXPECT_FLOAT_EQ(qx::TheEntities.Records[id].KeyFrame, 9);
    Entity_SetAnimationLoop(id, 1);
    Entity_SetCustomAnimation(id, 2, 6);
    Entity_SetKeyFrame(id, 1e30f);
    Scene_UpdateEntity(id, 0);
    float key = qx::TheEntities.Records[id].KeyFrame;
    EXPECT_TRUE(key >= 0 && key <= 6) << key;
    // An index outside the sets goes back to the first and says so.
    EXPECT_EQ(Entity_SetAnimation(id, 3), 2);
    EXPECT_EQ(Entity_GetAnimation(id), 0);
}

TEST_F(XAnimation, MoreSetsFromAnotherFileReachEveryUser) {
    int32_t id = load("2; 2; 0;3;0,0,0;;, 10;3;10,0,0;;;");
    ASSERT_GE(id, 0);
    int32_t twin = Entity_DuplicateActor(id, "twin");
    ASSERT_GE(twin, 0);
    EXPECT_EQ(qx::TheEntities.Records[twin].XModel, qx::TheEntities.Records[id].XModel);
    // Animations only, naming the model's frames; a new frame comes along too.
    folder.write("more.x", "xof 0303txt 0032\n"
                           "Frame Extra { }\n"
                           "AnimationSet Lift { Animation { { Arm } AnimationKey { 2; 2; 0;3;0,3,0;;, 30;3;0,3,0;;; } } }\n");
    ASSERT_EQ(Entity_LoadAdditionalAnimations(id, (folder / "more.x").string().c_str()), 1);
    EXPECT_EQ(Entity_GetAnimationCount(twin), 2);
    EXPECT_EQ(Entity_GetAnimationLength(twin, 1), 30);
    ASSERT_EQ(Entity_SetAnimationByName(twin, "Lift"), 1);
    expectTranslation(armAt(twin, 4), 0, 3, 0, "the new set moves the old frame");
    // The entities keep the bones they were made with; the new frame is beyond them.
    EXPECT_EQ(Entity_GetBoneCount(twin), 2);
    EXPECT_EQ(Entity_LoadAdditionalAnimations(99, "more.x"), 0);
}

// Meshes another file brings reach the entities made afterwards, each group with the material
// of its mesh; the entity the file was loaded through keeps the groups it was made with.
TEST_F(XAnimation, MeshesFromAnotherFileReachLaterEntitiesWithTheirMaterials) {
    auto mesh = [](const char* name, const char* diffuse) {
        return std::string("Mesh ") + name + " { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;" +
               " MeshMaterialList { 1; 1; 0;; Material { " + diffuse +
               " 0; 0;0;0;; 0;0;0;; } } }\n";
    };
    folder.write("one.x", "xof 0303txt 0032\n" + mesh("A", "1;0;0;1;;"));
    folder.write("two.x", "xof 0303txt 0032\n" + mesh("B", "0;1;0;1;;") + mesh("C", "0;0;1;1;;"));
    const std::string one = (folder / "one.x").string();
    const int32_t first = Scene_CreateEntity(one.c_str(), "first", 0);
    ASSERT_GE(first, 0) << Log();
    ASSERT_EQ(Entity_LoadAdditionalAnimations(first, (folder / "two.x").string().c_str()), 1);
    EXPECT_EQ(Entity_GetMaterialCount(first), 1);

    const int32_t later[] = {Scene_CreateEntity(one.c_str(), "second", 0),
                             Entity_DuplicateActor(first, "twin")};
    const float diffuse[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int32_t id : later) {
        ASSERT_GE(id, 0) << Log();
        ASSERT_EQ(Entity_GetMaterialCount(id), 3);
        for (int32_t g = 0; g < 3; ++g) {
            const D3DMATERIAL8* material = qx::MaterialById(Entity_GetMaterial(id, g));
            ASSERT_NE(material, nullptr) << "entity " << id << " group " << g;
            EXPECT_EQ(material->Diffuse.r, diffuse[g][0]) << "entity " << id << " group " << g;
            EXPECT_EQ(material->Diffuse.g, diffuse[g][1]) << "entity " << id << " group " << g;
            EXPECT_EQ(material->Diffuse.b, diffuse[g][2]) << "entity " << id << " group " << g;
        }
    }
}

} // namespace
