// MDL actors: the real studio models from the shared test data, and small files the tests
// write for paths, triangle commands, the loop and every kind of broken table.
#include "models/Entities.h"
#include "models/MDLModels.h"
#include "models/MdlFile.h"

#include "AddressSpaceCap.h"
#include "MDLFixtures.h"
#include "resources/LibraryFixture.h"
#include "resources/Textures.h"

#include <filesystem>

namespace {

using mdlfixtures::MdlBuilder;

std::filesystem::path mdlDir() {
    return torvane::test::testdataDir() / "models" / "mdl";
}

std::string mdlFile(const char* name) {
    return (mdlDir() / name).string();
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Body parts that all name one model, whose meshes all walk one fan of the given entries.
std::string sharedFan(int32_t parts, int32_t meshes, int16_t entries) {
    MdlBuilder b;
    b.BodyParts = parts;
    b.Meshes = meshes;
    b.VertexCount = entries;
    b.Commands = {{true, {}}};
    for (int16_t v = 0; v < entries; ++v)
        b.Commands[0].Vertices.push_back(v);
    return b.Bytes();
}

#define REQUIRE_MDL(name)                                                                          \
    if (torvane::test::testdataDir().empty() || !std::filesystem::exists(mdlFile(name)))          \
    GTEST_SKIP() << "test model " << name << " not found beside the project"

class MDLActors : public LibraryTest {
protected:
    int32_t create(const std::string& bytes, const char* file = "model.mdl") {
        folder.write(file, bytes);
        return Scene_CreateEntity((folder / file).string().c_str(), "actor", 1);
    }
    static const ActorModel& modelOf(int32_t id) {
        return qx::TheMDLModels.Records[qx::TheEntities.Records[id].MDLModel];
    }
    static EntitySlot& entity(int32_t id) { return qx::TheEntities.Records[id]; }
};

TEST_F(MDLActors, ManTakesTexturesFromItsTFileAndNamesItsBonesAndSequences) {
    REQUIRE_MDL("man.mdl");
    int32_t id = Scene_CreateEntity(mdlFile("man.mdl").c_str(), "man", 1);
    ASSERT_GE(id, 0) << Log();
    const ActorModel& m = modelOf(id);
    ASSERT_EQ(m.Textures.Size(), 5) << "textures of manT.mdl";
    EXPECT_NE(m.TextureImage, m.FileImage);
    EXPECT_EQ(Entity_GetGroupNumber(id), 5);
    EXPECT_EQ(m.VertexCount, 72 * 3);
    ASSERT_EQ(Entity_GetAnimationCount(id), 3);
    char name[256];
    const char* sequences[] = {"reference", "walk", "arms_up"};
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Entity_GetAnimationName(id, i, name), 1);
        EXPECT_STREQ(name, sequences[i]);
    }
    EXPECT_EQ(Entity_GetAnimationLength(id, 1), 26);
    const char* bones[] = {"Root", "Pelvis", "RightLeg", "LeftLeg", "Spine", "RightArm", "LeftArm", "Neck"};
    const int32_t parents[] = {-1, 0, 1, 1, 1, 4, 4, 4};
    ASSERT_EQ(Entity_GetBoneCount(id), 8);
    for (int32_t b = 0; b < 8; ++b) {
        ASSERT_EQ(Entity_GetBoneName(id, b, name), 1);
        EXPECT_STREQ(name, bones[b]);
        EXPECT_EQ(Entity_GetBoneParent(id, b), parents[b]);
    }
    EXPECT_EQ(Entity_GetBoneName(id, 8, name), 0);
    EXPECT_EQ(m.BoneBoxCount, 6);
    EXPECT_EQ(m.SequenceGroups.Size(), 1); // man01.mdl, read whole
    EXPECT_EQ(m.BoundsComputed, 1);

    // The walk plays: posed bones move, the update wraps inside the sequence.
    ASSERT_EQ(Entity_SetAnimation(id, 1), 1);
    D3DXMATRIX before = entity(id).BoneMatrices[2];
    Entity_SetSpeed(id, 30);
    Scene_SetTimeElapsed(250);
    Scene_UpdateEntity(id, 0);
    EXPECT_NE(std::memcmp(&before, &entity(id).BoneMatrices[2], sizeof before), 0);
    for (int i = 0; i < 20; ++i)
        Scene_UpdateEntity(id, 0);
    EXPECT_GE(entity(id).KeyFrame, 0);
    EXPECT_LT(entity(id).KeyFrame, 25);
}

TEST_F(MDLActors, BoneBoxRaysFindTheBoxTheyCross) {
    REQUIRE_MDL("man.mdl");
    Boundings_Init(); // the box tests' planes, which device creation builds
    int32_t id = Scene_CreateEntity(mdlFile("man.mdl").c_str(), "man", 1);
    ASSERT_GE(id, 0);
    Entity_SetPosition(id, 0, 0, 0);
    Scene_UpdateEntity(id, 1);
    const ActorModel& m = modelOf(id);
    // The middle of the first hit box, in the world.
    const qx::MdlBoneBox& box = m.BoneBoxes[0];
    D3DXVECTOR3 middle((box.Min[0] + box.Max[0]) / 2, (box.Min[1] + box.Max[1]) / 2,
                       (box.Min[2] + box.Max[2]) / 2), inModel, world;
    D3DXVec3TransformCoord(&inModel, &middle, &entity(id).BoneMatrices[box.Bone]);
    D3DXVec3TransformCoord(&world, &inModel, &entity(id).WorldMatrix);
    D3DXVECTOR3 start = world + D3DXVECTOR3(0, 0, -200), end = world + D3DXVECTOR3(0, 0, 200);
    EntityHitResult hit{};
    ASSERT_EQ(Entity_AdvancedCollision(id, &start, &end, &hit, 2), 1);
    bool isHitBoxBone = false;
    for (int32_t i = 0; i < m.BoneBoxCount; ++i)
        isHitBoxBone |= m.BoneBoxes[i].Bone == hit.Bone;
    EXPECT_TRUE(isHitBoxBone) << hit.Bone;
    EXPECT_LT(hit.Distance, 200);
    EXPECT_EQ(hit.Entity, id);
    EXPECT_EQ(Entity_AdvancedCollision(id, &start, &end, &hit, 0), 1);
    EXPECT_EQ(Entity_AdvancedCollision(id, &start, &end, &hit, 1), 1);
    D3DXVECTOR3 away = start + D3DXVECTOR3(500, 0, 0), awayEnd = end + D3DXVECTOR3(500, 0, 0);
    for (int32_t mode : {0, 1, 2})
        EXPECT_EQ(Entity_AdvancedCollision(id, &away, &awayEnd, &hit, mode), 0) << mode;
}

TEST_F(MDLActors, CompanionFilesAloneAreRefused) {
    REQUIRE_MDL("manT.mdl");
    EXPECT_EQ(Scene_CreateEntity(mdlFile("manT.mdl").c_str(), "t", 1), -1);
    EXPECT_TRUE(Logged("manT.mdl' isn't a valid geometry MDL file, maybe a sequence or texture mdl "
                       "file that is not directly loadable.")) << Log();
    EXPECT_EQ(Scene_CreateEntity(mdlFile("man01.mdl").c_str(), "g", 1), -1);
    EXPECT_TRUE(Logged("ENTITY CREATION : THE FORMAT OF FILE IS INCORRECT ! " + mdlFile("man01.mdl")));
    EXPECT_EQ(qx::TheEntities.Count, 0);
}

TEST_F(MDLActors, SequenceGroupFilesAreFoundAndAMissingOneFallsBackToSequenceZero) {
    REQUIRE_MDL("duplicate_sequence_groups/duplicate_sequence_groups.mdl");
    const char* name = "duplicate_sequence_groups/duplicate_sequence_groups.mdl";
    int32_t id = Scene_CreateEntity(mdlFile(name).c_str(), "groups", 1);
    ASSERT_GE(id, 0) << Log();
    ASSERT_EQ(modelOf(id).SequenceGroups.Size(), 9);
    for (MDLSequenceGroup* g : modelOf(id).SequenceGroups)
        EXPECT_NE(g->Data, nullptr);
    EXPECT_EQ(QXUtils_SetSequence(id, 4), 1);
    EXPECT_EQ(entity(id).Animation, 4);
    EXPECT_EQ(QXUtils_SetSequence(id, 9), 0);

    // A copy whose second group file is gone (names in other cases are still found).
    for (const auto& file : std::filesystem::directory_iterator(mdlDir() / "duplicate_sequence_groups")) {
        std::string leaf = file.path().filename().string();
        if (leaf.find("02") != std::string::npos)
            continue;
        if (leaf.find("05") != std::string::npos)
            leaf.replace(leaf.size() - 4, 4, ".MdL");
        std::filesystem::copy_file(file.path(), folder / leaf);
    }
    int32_t copy = Scene_CreateEntity((folder / "duplicate_sequence_groups.mdl").string().c_str(), "copy", 1);
    ASSERT_GE(copy, 0) << Log();
    EXPECT_TRUE(Logged("| MDL MANAGER : " + (folder / "duplicate_sequence_groups02.MDL").string() +
                       " file couldn't be loaded. Some animations will be missing.\n"))
        << Log();
    EXPECT_NE(modelOf(copy).SequenceGroups[4]->Data, nullptr) << "05 found whatever its case";
    entity(copy).FrameCount = 77;
    EXPECT_EQ(QXUtils_SetSequence(copy, 1), 1);
    EXPECT_TRUE(Logged("MDL MANAGER : MDL_SetSequence : Entity " + std::to_string(copy) +
                       " : This animation sequence was in the sequences file that couldn't be loaded. "
                       "Therefore the first animation will be used"));
    EXPECT_EQ(entity(copy).Animation, 0);
    EXPECT_EQ(entity(copy).FrameCount, 3);
}

TEST_F(MDLActors, RealModelsExpandTheirCommandsAndTextures) {
    REQUIRE_MDL("chrome_sphere.mdl");
    int32_t sphere = Scene_CreateEntity(mdlFile("chrome_sphere.mdl").c_str(), "sphere", 1);
    ASSERT_GE(sphere, 0) << Log();
    EXPECT_EQ(modelOf(sphere).VertexCount, (67 + 413) * 3) << "12 fans of 67 and 79 strips of 413 triangles";
    EXPECT_EQ(modelOf(sphere).Meshes[0].TriangleCount, 480);

    int32_t blend = Scene_CreateEntity(mdlFile("blend_additive.mdl").c_str(), "blend", 1);
    ASSERT_GE(blend, 0);
    ASSERT_EQ(modelOf(blend).Textures.Size(), 2);
    for (MDLTexture* t : modelOf(blend).Textures) {
        EXPECT_EQ(t->Width, 28);
        EXPECT_EQ(t->Height, 23);
        EXPECT_EQ(t->PixelCount, 28 * 23);
    }
    EntityHitResult hit{};
    D3DXVECTOR3 a(0, -100, 0), b(0, 100, 0);
    EXPECT_EQ(Entity_AdvancedCollision(blend, &a, &b, &hit, 2), 0) << "no bone boxes: mode 2 misses";

    int32_t roots = Scene_CreateEntity(mdlFile("multiple_roots.mdl").c_str(), "roots", 1);
    ASSERT_GE(roots, 0);
    int32_t rootCount = 0;
    for (int32_t bone = 0; bone < Entity_GetBoneCount(roots); ++bone)
        rootCount += Entity_GetBoneParent(roots, bone) == -1;
    EXPECT_EQ(Entity_GetBoneCount(roots), 19);
    EXPECT_EQ(rootCount, 3);
    EXPECT_EQ(modelOf(roots).VertexCount, 228 * 3);
}

TEST_F(MDLActors, FansAndStripsOfFiveGiveThreeTriangles) {
    MdlBuilder file;
    file.Commands = {{true, {0, 1, 2, 3, 4}}, {false, {0, 1, 2, 3, 4}}};
    qx::MdlFileData data;
    std::string detail;
    std::string bytes = file.Bytes();
    ASSERT_EQ(qx::ReadMdlFile({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, data, detail),
              qx::MdlRefusal::None) << detail;
    ASSERT_EQ(data.Corners.size(), 18u);
    auto order = [&](size_t triangle) {
        std::string out;
        for (size_t k = 0; k < 3; ++k)
            out += std::to_string(int(data.Corners[3 * triangle + k].Position[0]));
        return out;
    };
    // The fan shares entry 0; the strip turns its middle triangle round.
    EXPECT_EQ(order(0), "012");
    EXPECT_EQ(order(1), "023");
    EXPECT_EQ(order(2), "034");
    EXPECT_EQ(order(3), "012");
    EXPECT_EQ(order(4), "321");
    EXPECT_EQ(order(5), "234");
}

TEST_F(MDLActors, TwentyEightBonesTakeTheShaderPathAndTwentyNineTheCpu) {
    REQUIRE_DEVICE();
    InitMD2();
    ASSERT_GT(qx::TheEngineSettings.MDLVertexShader, 0);
    for (int32_t bones : {28, 29}) {
        MdlBuilder file;
        file.Parents.assign(size_t(bones), 0);
        file.Parents[0] = -1;
        file.VertexBone = bones - 1;
        std::string name = std::to_string(bones) + ".mdl";
        int32_t id = create(file.Bytes(), name.c_str());
        ASSERT_GE(id, 0) << Log();
        EXPECT_EQ(modelOf(id).ShaderPath, bones == 28 ? 1 : 0) << bones;
    }
    // Without the shader every model is skinned on the CPU.
    MD2System_LostAll();
    MdlBuilder file;
    int32_t id = create(file.Bytes(), "noshader.mdl");
    ASSERT_GE(id, 0);
    EXPECT_EQ(modelOf(id).ShaderPath, 0);
    // A device loss keeps the CPU buffer's size and makes it anew after the reset.
    ASSERT_NE(modelOf(id).VertexBuffer, nullptr);
    MDL_OnLostAll();
    EXPECT_EQ(modelOf(id).ShaderPath, 3 * 32);
    EXPECT_EQ(modelOf(id).VertexBuffer, nullptr);
    MDL_OnResetAll();
    EXPECT_EQ(modelOf(id).ShaderPath, 0);
    EXPECT_NE(modelOf(id).VertexBuffer, nullptr);
}

TEST_F(MDLActors, SkinsAreTheirPaletteColoursInR5G6B5) {
    REQUIRE_DEVICE();
    MdlBuilder file;
    file.Textures = {{64, 32}, {28, 23}};
    file.PatternedSkins = true;
    int32_t id = create(file.Bytes());
    ASSERT_GE(id, 0) << Log();
    ASSERT_EQ(modelOf(id).Textures.Size(), 2);
    for (int32_t s = 0; s < 2; ++s) {
        const MDLTexture& skin = *modelOf(id).Textures[s];
        const auto [width, height] = file.Textures[size_t(s)];
        const TextureSlot* slot = qx::UsedTexture(skin.TextureId);
        ASSERT_NE(slot, nullptr) << "skin " << s;
        EXPECT_EQ(slot->Format, D3DFMT_R5G6B5);
        EXPECT_EQ(std::make_pair(skin.DeviceWidth, skin.DeviceHeight), file.Textures[size_t(s)]);
        D3DLOCKED_RECT level{};
        ASSERT_EQ(slot->Texture->LockRect(0, &level, nullptr, D3DLOCK_READONLY), D3D_OK);
        int wrong = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                int c = MdlBuilder::SkinIndex(size_t(y) * size_t(width) + size_t(x), width);
                uint16_t expected = uint16_t((MdlBuilder::SkinColour(c, 0) >> 3) << 11 |
                                             (MdlBuilder::SkinColour(c, 1) >> 2) << 5 | MdlBuilder::SkinColour(c, 2) >> 3);
                uint16_t texel;
                std::memcpy(&texel, static_cast<const uint8_t*>(level.pBits) + y * level.Pitch + 2 * x, 2);
                wrong += texel != expected;
            }
        slot->Texture->UnlockRect(0);
        EXPECT_EQ(wrong, 0) << "of the " << width << " x " << height << " texels of skin " << s;
    }
}

// A model whose mesh has no triangles loads on both paths with nothing to skin or draw.
TEST_F(MDLActors, AMeshWithoutTrianglesLoadsOnBothPaths) {
    REQUIRE_DEVICE();
    InitMD2();
    ASSERT_GT(qx::TheEngineSettings.MDLVertexShader, 0);
    for (int32_t shaderPath : {1, 0}) {
        if (!shaderPath)
            MD2System_LostAll(); // no shader: the CPU path
        MdlBuilder file;
        file.Commands = {};
        const int32_t id = create(file.Bytes(), shaderPath ? "shader.mdl" : "cpu.mdl");
        ASSERT_GE(id, 0) << Log();
        EXPECT_EQ(modelOf(id).ShaderPath, shaderPath);
        EXPECT_EQ(modelOf(id).VertexCount, 0);
        EXPECT_EQ(modelOf(id).Meshes[0].TriangleCount, 0);
        EXPECT_EQ(Scene_UpdateEntity(id, 0), 1);
        ASSERT_EQ(Viewport_Clear(0, 0), 1);
        Entity_Render(id, nullptr, nullptr);
        Viewport_Present(0, HWND(0xFFFFFFFF));
    }
}

TEST_F(MDLActors, TenFrameLoopAndPlayOnce) {
    MdlBuilder file;
    int32_t id = create(file.Bytes());
    ASSERT_GE(id, 0) << Log();
    EntitySlot& e = entity(id);
    ASSERT_EQ(e.FrameCount, 10);
    Entity_SetSpeed(id, 10);
    for (int i = 0; i < 15; ++i)
        QXUtils_MDLUpdate(id, 100);
    EXPECT_FLOAT_EQ(e.KeyFrame, 6);
    QXUtils_MDLUpdate(id, 1e6f);
    EXPECT_FLOAT_EQ(e.KeyFrame, 7) << "1500 ms counts as 1000";
    Entity_SetAnimationLoop(id, 0);
    for (int i = 0; i < 15; ++i)
        QXUtils_MDLUpdate(id, 100);
    EXPECT_FLOAT_EQ(e.KeyFrame, 9);
    EXPECT_EQ(Entity_IsAnimationFinished(id), 1);
    // Huge and negative speeds wrap at once, inside the sequence.
    Entity_SetAnimationLoop(id, 1);
    for (float speed : {3e9f, -3e9f, -7.0f}) {
        Entity_SetSpeed(id, speed);
        QXUtils_MDLUpdate(id, 1000);
        EXPECT_GE(e.KeyFrame, 0) << speed;
        EXPECT_LE(e.KeyFrame, 9) << speed;
    }
    EXPECT_EQ(QXUtils_MDLUpdate(-1, 10), 0);
    EXPECT_EQ(QXUtils_SetSequence(id, 1), 0);
}

TEST_F(MDLActors, OverrideReplacesABoneAndItsChildrenFollow) {
    MdlBuilder file;
    file.Parents = {-1, 0, 1};
    int32_t id = create(file.Bytes());
    ASSERT_GE(id, 0) << Log();
    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 5, 0, 0);
    ASSERT_EQ(Entity_SetBoneMatrix(id, 1, &moved, 0, 1), 1);
    Entity_SetPosition(id, 0, 0, 0);
    Scene_UpdateEntity(id, 1);
    QXUtils_MDLUpdate(id, 0);
    EXPECT_FLOAT_EQ(entity(id).BoneMatrices[1]._41, 5);
    EXPECT_FLOAT_EQ(entity(id).BoneMatrices[2]._41, 5);
    EXPECT_FLOAT_EQ(entity(id).BoneMatrices[0]._41, 0);
    D3DXVECTOR3 offset(0, 0, 0), position;
    ASSERT_EQ(Entity_GetBonePosition(id, 2, &offset, &position), 1);
    EXPECT_FLOAT_EQ(position.x, -5) << "MDL bones go through the world matrix: x to -x";
}

TEST_F(MDLActors, BrokenTablesAreRefusedWhole) {
    struct Case {
        const char* What;
        void (*Shape)(MdlBuilder&);
        void (*Break)(std::string&, const MdlBuilder&);
    } cases[] = {
        {"parent after its bone", [](MdlBuilder& b) { b.Parents = {-1, 2, 0}; }, nullptr},
        {"parent below -1", [](MdlBuilder& b) { b.Parents = {-2}; }, nullptr},
        {"hit box bone past the bones", [](MdlBuilder& b) { b.BoxBones = {1}; }, nullptr},
        {"vertex bone past the bones", [](MdlBuilder& b) { b.VertexBone = 1; }, nullptr},
        {"triangle vertex past the vertices", [](MdlBuilder& b) { b.Commands = {{true, {0, 1, 5}}}; }, nullptr},
        {"negative triangle vertex", [](MdlBuilder& b) { b.Commands = {{false, {0, -1, 2}}}; }, nullptr},
        {"sequence group past the groups", [](MdlBuilder& b) { b.SequenceGroup = 1; }, nullptr},
        {"too many sequence groups", [](MdlBuilder& b) { b.SequenceGroups = 101; }, nullptr},
        {"negative frame count", [](MdlBuilder& b) { b.Frames = -1; }, nullptr},
        {"huge texture", [](MdlBuilder& b) { b.Textures = {{8, 8}}; },
         [](std::string& s, const MdlBuilder& b) { MdlBuilder::put(s, b.At.Textures + 68, 0x40000000); }},
        {"texture pixels past the end", [](MdlBuilder& b) { b.Textures = {{8, 8}}; },
         [](std::string& s, const MdlBuilder& b) { MdlBuilder::put(s, b.At.Textures + 76, int32_t(s.size()) - 10); }},
        {"bone table past the end", nullptr, [](std::string& s, const MdlBuilder&) { MdlBuilder::put(s, 140, 100000); }},
        {"sequence table outside", nullptr, [](std::string& s, const MdlBuilder&) { MdlBuilder::put(s, 168, -176); }},
        {"animation outside the file", nullptr,
         [](std::string& s, const MdlBuilder& b) { MdlBuilder::put(s, b.At.Sequence + 124, int32_t(s.size())); }},
        {"model outside the file", nullptr,
         [](std::string& s, const MdlBuilder& b) { MdlBuilder::put(s, b.At.BodyPart + 72, int32_t(s.size()) - 50); }},
        {"vertex table outside", nullptr,
         [](std::string& s, const MdlBuilder& b) { MdlBuilder::put(s, b.At.Model + 80, 30000); }},
        {"commands without an end", nullptr,
         [](std::string& s, const MdlBuilder& b) { s.resize(b.At.Commands + 2 + 8 * 3); }},
        {"commands outside the file", nullptr,
         [](std::string& s, const MdlBuilder& b) { MdlBuilder::put(s, b.At.Mesh + 4, 0x7FFFFFF0); }},
        {"header cut short", nullptr, [](std::string& s, const MdlBuilder&) { s.resize(243); }},
    };
    for (const Case& c : cases) {
        MdlBuilder file;
        if (c.Shape)
            c.Shape(file);
        std::string bytes = file.Bytes();
        if (c.Break)
            c.Break(bytes, file);
        qx::MdlFileData data;
        std::string detail;
        qx::MdlRefusal refusal = qx::ReadMdlFile(
            {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, data, detail);
        EXPECT_NE(refusal, qx::MdlRefusal::None) << c.What;
        // Each under its own name: a model loaded once is shared by its path.
        std::string name = "broken" + std::to_string(&c - cases) + ".mdl";
        folder.write(name, bytes);
        int32_t id = 9;
        EXPECT_EQ(CreateEntity((folder / name).string().c_str(), "x", &id, 1), 0) << c.What;
        EXPECT_EQ(id, 0);
    }
    EXPECT_EQ(qx::TheEntities.Count, 0);
    for (int32_t i = 0; i < qx::TheMDLModels.Count; ++i)
        EXPECT_EQ(qx::TheMDLModels.Records[i].Used, 0);
    EXPECT_TRUE(Logged("broken0.mdl' couldn't be loaded because it is damaged (bone parent")) << Log();
    // A sane control file of the same builder loads.
    MdlBuilder good;
    EXPECT_GE(create(good.Bytes()), 0) << Log();
}

TEST_F(MDLActors, ShortPathsAndMissingTexturesAreHandled) {
    // "a.mdl" style names shorter than the extension never cut before their start.
    MdlBuilder file;
    std::string bytes = file.Bytes();
    folder.write("m", bytes);
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    int32_t id = 0;
    int32_t created = CreateEntity("m", "short", &id, 1);
    std::filesystem::current_path(previous);
    ASSERT_EQ(created, 1) << Log();
    // No texture at all: one group-less mesh draws with 1 x 1 texture coordinates.
    EXPECT_EQ(modelOf(id).Textures.Size(), 0);
    EXPECT_EQ(Entity_GetGroupNumber(id), 0);
}

// Body parts naming one model and meshes walking one list of commands: 25 KB of 256 parts of
// 16 meshes on a fan of 252 triangles ask for 1,032,192 triangles, 102 KB of 256 parts of
// 4,096 one-triangle meshes for a million meshes, each drawn by a call of its own. Each is
// refused with one line on both paths, in 32 MB of address space more than the test holds,
// and leaves nothing behind; the load runs in a process of its own, which holds no memory
// freed by earlier tests.
TEST_F(MDLActors, SharingBeyondTheFileIsRefusedInLittleMemory) {
    REQUIRE_DEVICE();
    InitMD2();
    folder.write("fans.mdl", sharedFan(256, 16, 254));
    folder.write("meshes.mdl", sharedFan(256, 4096, 3));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto loadWithoutTheMemory = [&] {
        bool refused = true;
        {
            torvane::test::AddressSpaceCap cap(size_t(32) << 20);
            for (const char* name : {"fans.mdl", "meshes.mdl"})
                for (int32_t cpu : {0, 1}) {
                    Engine_SetShaderMode(cpu);
                    int32_t id = 7;
                    refused = CreateEntity((folder / name).string().c_str(), "x", &id, 0) == 0 && id == 0 &&
                              refused;
                }
        }
        bool nothingLeft = true;
        for (int32_t i = 0; i < qx::TheEntities.Count; ++i)
            nothingLeft = nothingLeft && !qx::TheEntities.Records[i].Used;
        for (int32_t i = 0; i < qx::TheMDLModels.Count; ++i)
            nothingLeft = nothingLeft && !qx::TheMDLModels.Records[i].Used;
        const bool oneLineEach = occurrences(Log(), "because it is damaged (more meshes and triangle commands "
                                                    "than the file stores)") == 4;
        std::filesystem::remove_all(folder.path()); // the process ends without the fixture's end
        std::exit(refused && nothingLeft && oneLineEach ? 0 : 1);
    };
    EXPECT_EXIT(loadWithoutTheMemory(), ::testing::ExitedWithCode(0), "");
}

// Sharing the file pays for loads: 128 one-triangle meshes of 48 bytes each (record and
// commands) from 16 parts of 8 meshes on one fan, in a file padded to 6,144 bytes; one byte
// less is refused. So do the real models, none of which shares.
TEST_F(MDLActors, SharingTheFilePaysForLoads) {
    MdlBuilder b;
    b.BodyParts = 16;
    b.Meshes = 8;
    const size_t paid = 16 * 8 * (20 + 2 + 3 * 8 + 2);
    b.Padding = paid - b.Bytes().size();
    const int32_t id = create(b.Bytes(), "paid.mdl");
    ASSERT_GE(id, 0) << Log();
    EXPECT_EQ(modelOf(id).MeshCount, 128);
    EXPECT_EQ(modelOf(id).TriangleCount, 128);
    b.Padding -= 1;
    EXPECT_EQ(create(b.Bytes(), "short.mdl"), -1);
    EXPECT_TRUE(Logged("short.mdl' couldn't be loaded because it is damaged (more meshes and triangle commands"))
        << Log();
    REQUIRE_MDL("man.mdl");
    for (const char* name : {"man.mdl", "chrome_sphere.mdl", "blend_additive.mdl", "multiple_roots.mdl",
                             "duplicate_sequence_groups/duplicate_sequence_groups.mdl"})
        EXPECT_GE(Scene_CreateEntity(mdlFile(name).c_str(), name, 0), 0) << name << "\n" << Log();
}

} // namespace
