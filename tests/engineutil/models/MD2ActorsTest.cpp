// MD2 actors: the real Quake 2 models from the shared test data, and small files the tests
// write for the grouping, the key-frame rules and every kind of broken header.
#include "models/BoundingVolumes.h"
#include "models/Entities.h"
#include "models/MD2Models.h"
#include "models/Md2File.h"

#include "AddressSpaceCap.h"
#include "MD2Fixtures.h"
#include "resources/LibraryFixture.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <tuple>
#include <vector>

namespace {

using md2fixtures::Md2Builder;

// Gives a path whether or not the file exists; REQUIRE_MD2 does the checking.
std::string md2File(const char* name) {
    return (torvane::test::testdataDir() / "models" / "md2" / name).string();
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave just the helper, and the test would go on without its model.
#define REQUIRE_MD2(name)                                                                          \
    if (torvane::test::testdataDir().empty() || !std::filesystem::exists(md2File(name)))          \
    GTEST_SKIP() << "test model " << name << " not found beside the project"

class MD2Actors : public LibraryTest {
protected:
    // Goes through the public call, so it returns an entity id, or -1 when the file is refused.
    // Entities of one file share a model, so a test that wants a second model has to pass another
    // file name.
    int32_t create(const std::string& bytes, const char* file = "model.md2") {
        folder.write(file, bytes);
        return Scene_CreateEntity((folder / file).string().c_str(), "actor", 1);
    }
    // Follows the entity to its model record. There is no range check: the id must belong to a
    // live entity, which is why callers assert it first.
    static const ActorModel2& modelOf(int32_t id) {
        return qx::TheMD2Models.Records[qx::TheEntities.Records[id].MD2Model];
    }
};

// Moves on by one character after each match, so overlapping matches count too; the messages
// searched for here can't overlap themselves.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Frames of one vertex that every triangle uses: each frame stores 44 bytes and builds every
// corner again.
std::string oneVertexFrames(int triangles, int frames) {
    // The three corners all use vertex 0, with texture coordinates 0, 1 and 2. A triangle costs 12
    // bytes once and a frame 44, but the built corners are 3 * triangles * frames, so they grow as
    // a product while the file grows as a sum.
    Md2Builder b;
    b.Vertices = {{128, 128, 128}};
    b.Triangles.assign(size_t(triangles), {0, 0, 0, 0, 1, 2});
    b.FrameNames.assign(size_t(frames), "frame");
    return b.Bytes();
}

// One row of the expected table. Name labels the row for the reader and is not compared; First and
// Last are frame indices.
struct AnimationRun {
    const char* Name;
    int32_t First, Last;
};

TEST_F(MD2Actors, RealModelsGroupSixteenAnimationsAndLoadWithoutSkin) {
    REQUIRE_MD2("faerie.md2");
    const AnimationRun faerie[] = {
        {"stand", 0, 40},     {"run", 41, 46},      {"attack", 47, 54},   {"pain", 55, 66},
        {"jump", 67, 72},     {"flip", 73, 84},     {"salute", 85, 95},   {"taunt", 96, 112},
        {"wave", 113, 123},   {"point", 124, 135},  {"crstnd", 136, 154}, {"crwalk", 155, 160},
        {"crattak", 161, 169}, {"crpain", 170, 173}, {"crdeath", 174, 178}, {"death", 179, 197}};
    for (const char* file : {"faerie.md2", "sydney.md2"}) {
        int32_t id = Scene_CreateEntity(md2File(file).c_str(), file, 1);
        ASSERT_GE(id, 0) << Log();
        const ActorModel2& m = modelOf(id);
        EXPECT_EQ(m.SkinTexture, 0) << "skin count 0 loads no texture";
        EXPECT_EQ(Entity_GetTexture(id, 0), 0);
        ASSERT_EQ(Entity_GetAnimationCount(id), 16);
        // Each run but the last ends on the first frame of the next name, and the next run starts
        // one frame later. "stand" therefore closes at 40 and "run" begins at 41.
        for (int32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(m.Animations[i].First, faerie[i].First) << file << " " << i;
            EXPECT_EQ(m.Animations[i].Last, faerie[i].Last) << file << " " << i;
        }
        EXPECT_EQ(Entity_GetAnimationIndexByName(id, "run"), 1);
        // The length is Last - First, here 46 - 41 = 5.
        EXPECT_EQ(Entity_GetAnimationLength(id, 1), 5);
    }
    // Record 1 is sydney.md2, loaded second. The name is checked as the model stores it, which
    // differs from the label in the table above.
    EXPECT_EQ(qx::TheMD2Models.Records[1].Animations[14].Name, std::string("crdeth"));
    EXPECT_TRUE(Logged("faerie.md2 succesfully loaded. 654 triangles, 16 animations")) << Log();
}

TEST_F(MD2Actors, FrameZeroBoundsAndRays) {
    REQUIRE_MD2("faerie.md2");
    Boundings_Init(); // the box tests' planes, which device creation builds
    int32_t id = Scene_CreateEntity(md2File("faerie.md2").c_str(), "faerie", 1);
    ASSERT_GE(id, 0);
    D3DXVECTOR3 min, max, centre;
    float radius = 0;
    ASSERT_EQ(Entity_GetBoundingBox(id, &min, &max), 1);
    EXPECT_NEAR(min.x, -16.8138f, 1e-3);
    EXPECT_NEAR(min.z, -24.5303f, 1e-3);
    EXPECT_NEAR(max.y, 12.0833f, 1e-3);
    EXPECT_NEAR(max.z, 27.4381f, 1e-3);
    ASSERT_EQ(Entity_GetBoundingSphere(id, &centre, &radius), 1);
    D3DXVECTOR3 diagonal = max - min;
    // The sphere is drawn around the box: its centre is the middle of the box, and its radius is
    // half the diagonal.
    EXPECT_NEAR(radius, D3DXVec3Length(&diagonal) / 2, 1e-4);
    EXPECT_NEAR(centre.z, (min.z + max.z) / 2, 1e-4);

    // Placed by the Z-up conversion, the model's z becomes world y: a ray down through the
    // middle from above hits the top of the box, one beside the model misses.
    Entity_SetPosition(id, 0, 0, 0);
    Scene_UpdateEntity(id, 1);
    // The middle of the box in world space. Model x is negated to give world x, and model y is
    // negated to give world z, so the ray runs straight down through the centre.
    float dx = -(min.x + max.x) / 2, dz = -(min.y + max.y) / 2;
    D3DXVECTOR3 start(dx, 100, dz), end(dx, -100, dz);
    EntityHitResult hit{};
    ASSERT_EQ(Entity_AdvancedCollision(id, &start, &end, &hit, 0), 1);
    // The ray starts at height 100 and the top of the box is at 27.4381, so the hit is at that
    // height and about 72.56 away, on a face that points up.
    EXPECT_NEAR(hit.Point.y, max.z, 0.01);
    EXPECT_NEAR(hit.Distance, 100 - max.z, 0.01);
    EXPECT_NEAR(hit.Normal.y, 1, 1e-4);
    EXPECT_EQ(hit.Entity, id);
    float distance = 0;
    EXPECT_EQ(Entity_Collide(id, &start, &end, &distance, 1), 1);
    EXPECT_LT(distance, 100 - max.z + 0.01);
    EXPECT_EQ(MD2System_Collide(id, &start, &end, &distance), 1);
    D3DXVECTOR3 beside(dx + 100, 100, dz), besideEnd(dx + 100, -100, dz);
    EXPECT_EQ(Entity_AdvancedCollision(id, &beside, &besideEnd, &hit, 0), 0);
    // hit still holds the result of the ray before, so this shows that a miss clears the flag.
    EXPECT_EQ(hit.Hit, 0);
    EXPECT_EQ(MD2System_Collide(id, &beside, &besideEnd, &distance), 0);
    // A segment that stops short of the box is no hit.
    D3DXVECTOR3 shortEnd(dx, max.z + 1, dz);
    EXPECT_EQ(Entity_AdvancedCollision(id, &start, &shortEnd, &hit, 0), 0);
    EXPECT_EQ(MD2System_Collide(-1, &start, &end, &distance), 0);
    EXPECT_TRUE(Logged("MD2 SYSTEM COLLIDE : Bad entity index -1"));
}

// Every frame holds one vertex per triangle corner, in file order, on both paths; a vertex
// no triangle uses takes no part in the frame's bounds.
TEST_F(MD2Actors, FramesHoldEveryCornerAndUnusedVerticesStayOutOfTheBounds) {
    REQUIRE_DEVICE();
    InitMD2();
    Md2Builder file;
    // Much farther out than the other vertices: if it counted, BoxMax would not stay at 32.
    file.Vertices.push_back({255, 255, 255}); // used by no triangle
    // The second triangle runs backwards through the vertices and uses texture coordinate 1 three
    // times. Vertices and texture coordinates are thus indexed separately, and a mix-up of the two
    // shows.
    file.Triangles = {{0, 1, 2, 0, 1, 2}, {2, 1, 0, 1, 1, 1}};
    file.FrameNames = {"fly1", "fly2"};
    for (int32_t cpu : {0, 1}) {
        // Mode 1 keeps the corners in Positions, and mode 0 puts them in a vertex buffer. The file
        // name differs for each mode, so the second load can't pick up the model built by the
        // first.
        Engine_SetShaderMode(cpu);
        std::string name = cpu ? "cpu.md2" : "gpu.md2";
        int32_t id = create(file.Bytes(), name.c_str());
        ASSERT_GE(id, 0) << Log();
        const ActorModel2& m = modelOf(id);
        for (int32_t f = 0; f < 2; ++f) {
            const MD2Frame& frame = m.Frames[f];
            // The builder moves frame f by f along x, so each frame has its own box: frame 1 spans
            // 1 to 33 in x and 0 to 32 in y.
            EXPECT_EQ(frame.BoxMin, D3DXVECTOR3(float(f), 0, 0)) << name << " frame " << f;
            EXPECT_EQ(frame.BoxMax, D3DXVECTOR3(32.0f + float(f), 32, 0)) << name << " frame " << f;
            std::vector<D3DXVECTOR3> positions(6);
            if (cpu) {
                ASSERT_NE(frame.Positions, nullptr);
                for (size_t k = 0; k < 6; ++k)
                    positions[k] = {frame.Positions[3 * k], frame.Positions[3 * k + 1],
                                    frame.Positions[3 * k + 2]};
            } else {
                ASSERT_NE(frame.VertexBuffer, nullptr);
                D3DVERTEXBUFFER_DESC desc{};
                frame.VertexBuffer->GetDesc(&desc);
                EXPECT_EQ(desc.Usage, DWORD(m.VertexUsage) | D3DUSAGE_WRITEONLY);
                // Two triangles give six corners. Nothing is shared between them, even though the
                // file has just three vertices in use.
                ASSERT_EQ(desc.Size, 6 * sizeof(qx::ActorVertex));
                BYTE* data = nullptr;
                ASSERT_EQ(frame.VertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
                const auto* v = reinterpret_cast<const qx::ActorVertex*>(data);
                for (int k = 0; k < 6; ++k) {
                    positions[size_t(k)] = {v[k].X, v[k].Y, v[k].Z};
                    EXPECT_EQ(std::make_tuple(v[k].NX, v[k].NY, v[k].NZ), std::make_tuple(1.0f, 0.0f, 0.0f));
                    // Corners 0 to 2 use texture coordinates 0 to 2, which are (16k, 8k), and
                    // corners 3 to 5 all use number 1. Both are divided by 64: corner 2 has (0.5,
                    // 0.25), and corners 3 to 5 have (0.25, 0.125).
                    const float s = k < 3 ? float(k) * 16 : 16, t = k < 3 ? float(k) * 8 : 8;
                    EXPECT_EQ(std::make_pair(v[k].U, v[k].V), std::make_pair(s / 64, t / 64)) << "corner " << k;
                }
                frame.VertexBuffer->Unlock();
            }
            const D3DXVECTOR3 at[3] = {{float(f), 0, 0}, {32.0f + float(f), 0, 0}, {float(f), 32, 0}};
            // The vertex indices of the two triangles one after the other, which is the order the
            // frame must store.
            const int corner[6] = {0, 1, 2, 2, 1, 0};
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(positions[size_t(k)], at[corner[k]]) << name << " frame " << f << " corner " << k;
        }
    }
    // The shader mode is global, so it is put back for the tests that follow.
    Engine_SetShaderMode(0);
}

TEST_F(MD2Actors, EntitiesOfOneFileShareTheModel) {
    REQUIRE_MD2("sydney.md2");
    int32_t a = Scene_CreateEntity(md2File("sydney.md2").c_str(), "a", 1);
    int32_t b = Scene_CreateEntity(md2File("sydney.md2").c_str(), "b", 1);
    int32_t c = Entity_DuplicateActor(a, "c");
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    EXPECT_EQ(qx::TheEntities.Records[a].MD2Model, qx::TheEntities.Records[b].MD2Model);
    // Two loads and one duplicate make three users of one record. The entity that loaded it has no
    // special part: it goes first here, and the record stays until the last user is gone.
    EXPECT_EQ(modelOf(a).UseCount, 3);
    Entity_Destroy(a);
    Entity_Destroy(c);
    EXPECT_EQ(modelOf(b).UseCount, 1);
    EXPECT_EQ(modelOf(b).Used, 1);
    Entity_Destroy(b);
    EXPECT_EQ(qx::TheMD2Models.Records[0].Used, 0);
}

TEST_F(MD2Actors, FramesGroupByNamePrefix) {
    Md2Builder file;
    file.FrameNames.clear();
    // Zero padding and the change from one digit to two must not split the group, since the digits
    // at the end are not part of the prefix.
    for (int i = 1; i <= 40; ++i)
        file.FrameNames.push_back("stand" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    for (int i = 1; i <= 6; ++i)
        file.FrameNames.push_back("run" + std::to_string(i));
    int32_t id = create(file.Bytes());
    ASSERT_GE(id, 0) << Log();
    ASSERT_EQ(modelOf(id).AnimationCount, 2);
    // The "stand" frames are 0 to 39, and frame 40, "run1", closes the run. The second run then
    // starts at 41 and, with no name after it, ends on the last frame, 45.
    EXPECT_EQ(modelOf(id).Animations[0].First, 0);
    EXPECT_EQ(modelOf(id).Animations[0].Last, 40);
    EXPECT_EQ(modelOf(id).Animations[1].First, 41);
    EXPECT_EQ(modelOf(id).Animations[1].Last, 45);

    // The builder's default is a single frame, so First and Last are both 0.
    Md2Builder single;
    int32_t one = create(single.Bytes(), "one.md2");
    ASSERT_GE(one, 0);
    ASSERT_EQ(modelOf(one).AnimationCount, 1);
    EXPECT_EQ(modelOf(one).Animations[0].Last, 0);
}

TEST_F(MD2Actors, KeyFramesBlendWrapAndStayInsideTheModel) {
    Md2Builder file;
    file.FrameNames.clear();
    for (int i = 1; i <= 41; ++i)
        file.FrameNames.push_back("walk" + std::to_string(i));
    file.FrameNames.push_back("idle1");
    file.FrameNames.push_back("idle2");
    int32_t id = create(file.Bytes());
    ASSERT_GE(id, 0) << Log();
    // A reference to the live slot. The test writes key frames and animations straight into it and
    // so gets past the checks in the setters.
    EntitySlot& e = qx::TheEntities.Records[id];
    const ActorModel2& m = modelOf(id);
    ASSERT_EQ(m.Animations[0].Last, 41); // the frame "idle1" closes the first run
    ASSERT_EQ(m.AnimationCount, 2);
    // Narrows the first run to 0 to 40, so that it ends on a "walk" frame. m refers to the same
    // record and sees the change.
    qx::TheMD2Models.Records[e.MD2Model].Animations[0].Last = 40;

    e.KeyFrame = 39.25f;
    qx::MD2Blend blend = qx::MD2BlendAt(m, e);
    EXPECT_EQ(blend.Frame, 39);
    EXPECT_EQ(blend.Next, 0); // 39 is Last - 1: it blends back to First
    EXPECT_FLOAT_EQ(blend.Fraction, 0.25f);

    // Frames 0 to 40 at 10 key frames a second loop inside the animation.
    Entity_SetSpeed(id, 10);
    // The key frame is still 39.25, just short of the end, so the steps soon cross the wrap. Both
    // limits are checked after each step, not just at the end.
    for (int step = 0; step < 45; ++step) {
        Scene_SetTimeElapsed(100);
        Scene_UpdateEntity(id, 0);
        ASSERT_GE(e.KeyFrame, 0);
        ASSERT_LE(e.KeyFrame, 40);
    }
    // Key frames from outside (huge, negative, not a number) never pick a frame outside.
    struct Case {
        // Comparisons with NaN are false, so a clamp written as two plain comparisons would let it
        // through. The last case has a harmless key but an animation number far past the two in
        // the list.
        float Key;
        int32_t Animation;
    } cases[] = {{1e9f, 0}, {-5, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {3, 99}};
    for (const Case& c : cases) {
        e.KeyFrame = c.Key;
        e.Animation = c.Animation;
        blend = qx::MD2BlendAt(m, e);
        EXPECT_GE(blend.Frame, 0);
        EXPECT_LE(blend.Frame, 40);
        EXPECT_LE(blend.Next, 40);
        EXPECT_GE(blend.Fraction, 0);
        EXPECT_LT(blend.Fraction, 1);
    }
    // Back to an animation that exists, since the loop leaves 99 in the slot.
    e.Animation = 0;
    // Huge steps wrap in one go; non-finite speeds and key frames are refused.
    e.KeyFrame = 0;
    // One step now covers a huge number of laps, and the key frame must still land within 0 to 40.
    Entity_SetSpeed(id, 3e7f);
    Scene_SetTimeElapsed(1000);
    Scene_UpdateEntity(id, 0);
    EXPECT_GE(e.KeyFrame, 0);
    EXPECT_LE(e.KeyFrame, 40);
    EXPECT_EQ(Entity_SetSpeed(id, std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(Entity_SetKeyFrame(id, std::numeric_limits<float>::quiet_NaN()), 0);

    // A one-frame run stays on its frame; an index past the list changes nothing.
    EXPECT_EQ(Entity_SetAnimation(id, 1), 1);
    // Choosing an animation also moves the key frame to its First: "idle1" at 41 closed the walk,
    // so this run starts at 42.
    EXPECT_EQ(e.KeyFrame, 42);
    // First and Last are now both 42, a run of length 0. The update must not divide by that length
    // or step past the frame.
    qx::TheMD2Models.Records[e.MD2Model].Animations[1].Last = 42;
    Entity_SetSpeed(id, 10);
    Scene_UpdateEntity(id, 0);
    EXPECT_EQ(e.KeyFrame, 42);
    // The call returns the number it was given even though the list ends at 1, so the return value
    // doesn't tell whether the animation changed; the slot does.
    EXPECT_EQ(Entity_SetAnimation(id, 2), 2);
    EXPECT_EQ(e.Animation, 1);
    EXPECT_EQ(e.KeyFrame, 42);
}

TEST_F(MD2Actors, UnterminatedNamesAreCutAtTheirField) {
    Md2Builder file;
    // Names fill fixed fields, 16 bytes for a frame and 64 for the skin, and need not end in a
    // zero. Read as C strings they would run on into the bytes that follow the field.
    file.NameBytes16 = "abcdefghijklmnop"; // 16 letters, no zero
    file.Skin = std::string(64, 's');       // 64 letters, no zero
    int32_t id = create(file.Bytes());
    ASSERT_GE(id, 0) << Log();
    char name[256] = {};
    ASSERT_EQ(Entity_GetAnimationName(id, 0, name), 1);
    EXPECT_EQ(std::string(name), "abcdefghijklmnop");
    EXPECT_TRUE(Logged("Texture " + std::string(64, 's'))) << Log();
}

TEST_F(MD2Actors, BrokenHeadersAreRefusedWhole) {
    using namespace md2fixtures;
    // Each entry damages one thing in a file that is otherwise good. In the plain offsets, 68 is
    // the header and 12 the three texture coordinates, so the triangle starts at 80. Byte 4 of it
    // is the low byte of the third vertex index, byte 5 its high byte, where 0x80 makes it
    // negative, and byte 6 begins the first texture coordinate index.
    struct Case {
        const char* What;
        void (*Break)(std::string&);
    } cases[] = {
        {"ident", [](std::string& b) { b[3] = '3'; }},
        {"zero skin width", [](std::string& b) { PutI32(b, kSkinWidth, 0); }},
        {"zero skin height", [](std::string& b) { PutI32(b, kSkinHeight, 0); }},
        {"no frames", [](std::string& b) { PutI32(b, kFrameCount, 0); }},
        {"frames past the end", [](std::string& b) { PutI32(b, kFrameCount, 2); }},
        {"frame size below its vertices", [](std::string& b) { PutI32(b, kFrameSize, 40); }},
        {"huge vertex count", [](std::string& b) { PutI32(b, kVertexCount, 0x7FFFFFFF); }},
        {"negative triangle count", [](std::string& b) { PutI32(b, kTriangleCount, -1); }},
        {"triangles past the end", [](std::string& b) { PutI32(b, kTriOffset, 0x7FFFFFF0); }},
        {"negative texture offset", [](std::string& b) { PutI32(b, kTexOffset, -8); }},
        {"skin name past the end", [](std::string& b) { PutI32(b, kSkinCount, 1); PutI32(b, kSkinOffset, int32_t(b.size()) - 10); }},
        {"vertex index past the count", [](std::string& b) { b[68 + 12 + 4] = 3; }},
        {"negative vertex index", [](std::string& b) { b[68 + 12 + 5] = char(0x80); }},
        {"texture coordinate index past the count", [](std::string& b) { b[68 + 12 + 6] = 3; }},
        {"cut short", [](std::string& b) { b.resize(b.size() - 1); }},
        {"header only", [](std::string& b) { b.resize(40); }},
    };
    for (const Case& c : cases) {
        // A fresh file each time, so that damage from one case can't be the reason the next is
        // refused.
        std::string bytes = Md2Builder{}.Bytes();
        c.Break(bytes);
        qx::Md2FileData data;
        std::string refusal;
        // The parser is asked directly first, then the whole load, which must also clean up after
        // the refusal.
        EXPECT_FALSE(qx::ReadMd2File({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                     data, refusal))
            << c.What;
        folder.write("broken.md2", bytes);
        // Set to a value that isn't 0, so the check below proves that a failed load writes the id.
        int32_t id = 7;
        EXPECT_EQ(CreateEntityMD2((folder / "broken.md2").string().c_str(), "x", &id, 1), 0) << c.What;
        EXPECT_EQ(id, 0);
    }
    EXPECT_EQ(qx::TheEntities.Count, 0) << "no entity left behind";
    // Records may have been taken and given back, so Count can be above zero; what matters is that
    // none is in use.
    for (int32_t i = 0; i < qx::TheMD2Models.Count; ++i)
        EXPECT_EQ(qx::TheMD2Models.Records[i].Used, 0);
    // A wrong ident has its own message, apart from the one for damage, and a file that can't be
    // opened has a third.
    EXPECT_TRUE(Logged("broken.md2 couldn't be loaded because it wasn't a MD2 format (bad Ident)"));
    EXPECT_TRUE(Logged("broken.md2 couldn't be loaded because it is damaged")) << Log();
    int32_t id = 5;
    EXPECT_EQ(CreateEntityMD2((folder / "missing.md2").string().c_str(), "x", &id, 1), 0);
    EXPECT_TRUE(Logged("missing.md2 file not found or can't have access to it"));
}

// Small files of many triangles in many frames: 62 KB ask for 173 MB of vertex buffer,
// 104 KB for 480 MB, 1.1 MB for 51 GB. Each is refused on both paths before anything is
// built, with one line each, in 32 MB of address space more than the test holds, and leaves
// nothing behind; the load runs in a process of its own, which holds no memory freed by
// earlier tests.
TEST_F(MD2Actors, FramesBuildingMoreThanTheFileStoresAreRefusedInLittleMemory) {
    REQUIRE_DEVICE();
    InitMD2();
    const struct {
        const char* Name;
        int Triangles, Frames;
    } cases[] = {{"62k.md2", 3000, 600}, {"104k.md2", 5000, 1000}, {"1m.md2", 65536, 8192}};
    // Written before the memory limit applies, since building the largest file here takes over a
    // megabyte.
    for (const auto& c : cases)
        folder.write(c.Name, oneVertexFrames(c.Triangles, c.Frames));
    // The child starts the program again and runs this test from its beginning, so it has a
    // device, a folder and a log of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto loadWithoutTheMemory = [&] {
        bool refused = true;
        {
            torvane::test::AddressSpaceCap cap(size_t(32) << 20);
            for (const auto& c : cases)
                for (int32_t cpu : {0, 1}) {
                    Engine_SetShaderMode(cpu);
                    int32_t id = 7;
                    // The load stands first in the condition, so it runs for each file and mode
                    // even after one has failed; with refused in front, the rest would be skipped
                    // and the line count below would be wrong.
                    refused = CreateEntityMD2((folder / c.Name).string().c_str(), "x", &id, 0) == 0 &&
                              id == 0 && refused;
                }
        }
        bool nothingLeft = true;
        for (int32_t i = 0; i < qx::TheEntities.Count; ++i)
            nothingLeft = nothingLeft && !qx::TheEntities.Records[i].Used;
        for (int32_t i = 0; i < qx::TheMD2Models.Count; ++i)
            nothingLeft = nothingLeft && !qx::TheMD2Models.Records[i].Used;
        // Three files in two modes make six refusals, and each must log its line once.
        const bool oneLineEach =
            occurrences(Log(), "because it is damaged (its frames build more corners than the file pays for)") == 6;
        std::filesystem::remove_all(folder.path()); // the process ends without the fixture's end
        // The parent sees just the exit code, so the three findings are joined in it.
        std::exit(refused && nothingLeft && oneLineEach ? 0 : 1);
    };
    EXPECT_EXIT(loadWithoutTheMemory(), ::testing::ExitedWithCode(0), "");
}

// The bound is four corners per byte the file stores: a file of one-vertex frames at exactly
// that loads, one triangle more is refused; the real models, at 1.2 and 1.3, load on both paths.
TEST_F(MD2Actors, FramesTheFilePaysForLoad) {
    REQUIRE_DEVICE();
    InitMD2();
    const int frames = 600;
    int triangles = 1;
    // Finds the largest count the rule accepts. One more triangle adds 3 * 600 = 1800 corners on
    // the left but 12 bytes, so 48, on the right, which means the limit is crossed once. The
    // 64-bit product keeps the comparison from overflowing.
    while (3 * uint64_t(triangles + 1) * frames <= 4 * oneVertexFrames(triangles + 1, frames).size())
        ++triangles;
    // 60 triangles build 108,000 corners against an allowance of 4 * 27,200 = 108,800. With 61 it
    // is 109,800 against 108,848, so that file is refused.
    EXPECT_EQ(triangles, 60) << "108,000 corners from 27,200 bytes";
    EXPECT_GE(create(oneVertexFrames(triangles, frames), "paid.md2"), 0) << Log();
    EXPECT_EQ(create(oneVertexFrames(triangles + 1, frames), "unpaid.md2"), -1);
    EXPECT_TRUE(Logged("unpaid.md2 couldn't be loaded because it is damaged (its frames build more corners")) << Log();
    // Placed after the written files, so those are tested even where the real models are absent.
    REQUIRE_MD2("sydney.md2");
    for (const char* name : {"faerie.md2", "sydney.md2"})
        for (int32_t cpu : {0, 1}) {
            Engine_SetShaderMode(cpu);
            const int32_t id = Scene_CreateEntity(md2File(name).c_str(), name, 0);
            ASSERT_GE(id, 0) << name << "\n" << Log();
            // Frame 197 is the last one of both models, so this also shows that building went
            // through to the end. Positions is set on the CPU path and null on the other.
            EXPECT_EQ(bool(modelOf(id).Frames[197].Positions), bool(cpu)) << name;
            Entity_Destroy(id); // the model goes with it: the next path loads it again
        }
    Engine_SetShaderMode(0);
}

} // namespace
