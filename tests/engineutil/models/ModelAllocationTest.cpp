// The model loaders when memory runs out: each allocation of a load is made to fail in turn (the
// library's own, and every one our code makes through operator new: the layer's, D3DX's, the
// readers'), and every such load is refused whole with one line, leaving nothing behind.
#include "models/Entities.h"
#include "models/MD2Models.h"
#include "models/MDLModels.h"
#include "models/XModels.h"

#include "MD2Fixtures.h"
#include "MDLFixtures.h"
#include "resources/LibraryFixture.h"
#include "resources/Materials.h"

#include "device/Tables.h"

#include "AddressSpaceCap.h"
#include "FailingAllocations.h"
#include "XFile.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

// A rigid mesh with a material given inline and one by reference, a mesh skinned to a frame,
// a triangle on five bones (too many to blend: skinned in software), named and unnamed
// frames, and an animation with keys of every type.
const char* const kXModel =
    "xof 0303txt 0032\n"
    "Material Red { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; }\n"
    "Frame Board {\n"
    " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
    " Mesh Quad { 4; -1;-1;0;, 1;-1;0;, 1;1;0;, -1;1;0;; 2; 3;0,1,2;, 3;0,2,3;;\n"
    "  MeshMaterialList { 2; 2; 0,1;; Material { 0;1;0;1;; 5; 0;0;0;; 0;0;0;;\n"
    "   TextureFilename { \"green.bmp\"; } } { Red } }\n"
    "  SkinWeights { \"Board\"; 2; 0, 1; 0.5, 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }\n"
    " Frame { Mesh Fan { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
    "  SkinWeights { \"B0\"; 1; 0; 0.5; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
    "  SkinWeights { \"B1\"; 1; 0; 0.5; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
    "  SkinWeights { \"B2\"; 1; 1; 0.5; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
    "  SkinWeights { \"B3\"; 1; 1; 0.5; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
    "  SkinWeights { \"B4\"; 1; 2; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } } }\n"
    " Frame Arm { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } }\n"
    "}\n"
    "AnimationSet Turn {\n"
    " Animation { { Board }\n"
    "  AnimationKey { 0; 2; 0;4;1,0,0,0;;, 10;4;0,0,1,0;;; }\n"
    "  AnimationKey { 1; 1; 0;3;1,1,1;;; }\n"
    "  AnimationKey { 2; 2; 0;3;0,0,0;;, 10;3;1,2,3;;; }\n"
    "  AnimationKey { 4; 1; 0;16;1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;; } }\n"
    "}\n";

// The library's count of allocations, which operator new asks too.
const torvane::test::AllocationCounter kLibraryCounter{qx::InjectAllocationFailure,
                                                       qx::InjectedAllocationFailurePending,
                                                       qx::InjectedAllocationFailureStrikes};

class ModelAllocation : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        MaterialFactory_Initialize();        // as device creation does
        xfile::TemplateRegistry::Standard(); // made once for the process, not by a load
        torvane::test::CountAllocationsWith(&kLibraryCounter);
    }
    void TearDown() override {
        torvane::test::CountAllocationsWith(nullptr);
        qx::InjectAllocationFailure(0);
        LibraryTest::TearDown();
    }

    static ULONG deviceReferences() {
        IDirect3DDevice8* device = qx::CurrentDevice();
        if (!device)
            return 0;
        device->AddRef();
        return device->Release();
    }

    size_t logged(const std::string& line) const {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    }

    static int32_t usedEntities() {
        int32_t used = 0;
        for (int32_t i = 0; i < qx::TheEntities.Count; ++i)
            used += qx::TheEntities.Records[i].Used;
        return used;
    }

    static int32_t usedModels() {
        int32_t used = 0;
        for (int32_t i = 0; i < qx::TheXModels.Count; ++i)
            used += qx::TheXModels.Records[i].Used;
        for (int32_t i = 0; i < qx::TheMD2Models.Count; ++i)
            used += qx::TheMD2Models.Records[i].Used;
        for (int32_t i = 0; i < qx::TheMDLModels.Count; ++i)
            used += qx::TheMDLModels.Records[i].Used;
        return used;
    }

    // Makes each allocation of `create` fail in turn, from the first until one more than it
    // makes: every failed creation gives -1 and one `refusal` line and leaves the entities,
    // models and materials, and the material table's size, as they were. Returns what the
    // creation that met no failure gave, and how many allocations it made.
    std::pair<int32_t, int64_t> failEachAllocation(const std::function<int32_t()>& create,
                                                   const std::string& refusal) {
        const int32_t entities = usedEntities(), models = usedModels();
        const int32_t materials = MaterialFactory_GetUsedCount();
        const int32_t records = MaterialFactory_GetCount(), capacity = qx::TheMaterials.Capacity;
        const ULONG references = deviceReferences(); // the layer's objects hold one each
        for (int64_t nth = 1;; ++nth) {
            const size_t refusals = logged(refusal);
            torvane::test::FailAllocation(nth);
            const int64_t blocks = torvane::test::LiveAllocations();
            const int32_t id = create();
            const bool struck = !torvane::test::AllocationFailurePending();
            torvane::test::FailAllocation(0);
            if (!struck)
                return {id, nth - 1};
            EXPECT_EQ(id, -1) << "allocation " << nth;
            EXPECT_EQ(logged(refusal), refusals + 1) << "allocation " << nth << "\n" << Log();
            EXPECT_EQ(usedEntities(), entities) << "allocation " << nth;
            EXPECT_EQ(usedModels(), models) << "allocation " << nth;
            EXPECT_EQ(MaterialFactory_GetUsedCount(), materials) << "allocation " << nth;
            EXPECT_EQ(MaterialFactory_GetCount(), records) << "allocation " << nth;
            EXPECT_EQ(qx::TheMaterials.Capacity, capacity) << "allocation " << nth;
            EXPECT_EQ(deviceReferences(), references) << "allocation " << nth;
            EXPECT_EQ(torvane::test::LiveAllocations(), blocks) << "allocation " << nth;
            if (id >= 0 || HasFailure())
                return {-1, nth};
        }
    }
};

TEST_F(ModelAllocation, XFilesAreRefusedWholeWhenAnAllocationFails) {
    const std::string path = write("model.x", kXModel);
    const auto [id, allocations] =
        failEachAllocation([&] { return Scene_CreateEntity(path.c_str(), "model", 0); },
                           "model.x refused: out of memory");
    ASSERT_GE(id, 0) << Log();
    EXPECT_GT(allocations, 40);
    const qx::ActorModelX& model = qx::TheXModels.Records[qx::TheEntities.Records[id].XModel];
    ASSERT_EQ(model.MeshContainers.Size(), 3);
    EXPECT_EQ(model.MeshContainers[1]->Method, 2) << "five bones on a face: skinned in software";
    EXPECT_EQ(Entity_GetMaterialCount(id), 4);
    EXPECT_FALSE(Logged("out of range")) << Log();

    // A second entity of the model, and a copy of the first, take only entity records.
    const auto [second, forSecond] =
        failEachAllocation([&] { return Scene_CreateEntity(path.c_str(), "second", 0); },
                           "model.x refused: out of memory");
    EXPECT_GE(second, 0);
    EXPECT_GT(forSecond, 3);
    const auto [copy, forCopy] = failEachAllocation(
        [&] { return Entity_DuplicateActor(id, "copy"); }, "model.x refused: out of memory");
    EXPECT_GE(copy, 0);
    EXPECT_GT(forCopy, 3);
    EXPECT_EQ(model.UseCount, 3);
}

// Animations read into a model in use: a failed allocation ends the reading with one line;
// what was read stays and plays.
TEST_F(ModelAllocation, AnimationsAddedToAModelStopWithOneLineWhenAnAllocationFails) {
    const std::string path = write("model.x", kXModel);
    const int32_t id = Scene_CreateEntity(path.c_str(), "model", 0);
    ASSERT_GE(id, 0);
    const std::string model = kXModel;
    const std::string more =
        write("more.x", "xof 0303txt 0032\n" + model.substr(model.find("AnimationSet")));
    for (int64_t nth = 1;; ++nth) {
        const size_t refusals = logged("more.x refused: out of memory");
        torvane::test::FailAllocation(nth);
        EXPECT_EQ(Entity_LoadAdditionalAnimations(id, more.c_str()), 1);
        const bool struck = !torvane::test::AllocationFailurePending();
        torvane::test::FailAllocation(0);
        if (!struck)
            break;
        EXPECT_EQ(logged("more.x refused: out of memory"), refusals + 1) << nth;
        for (int32_t set = 0; set < Entity_GetAnimationCount(id); ++set) {
            Entity_SetAnimation(id, set);
            Scene_SetTimeElapsed(5);
            Scene_UpdateEntity(id, 0);
        }
    }
}

TEST_F(ModelAllocation, Md2ModelsAreRefusedWholeWhenAnAllocationFails) {
    md2fixtures::Md2Builder file;
    file.FrameNames = {"stand01", "stand02", "run01"};
    const std::string path = write("model.md2", file.Bytes());
    const auto [id, allocations] =
        failEachAllocation([&] { return Scene_CreateEntity(path.c_str(), "model", 0); },
                           "model.md2 couldn't be loaded: out of memory");
    ASSERT_GE(id, 0) << Log();
    EXPECT_GT(allocations, 5);
    EXPECT_EQ(qx::TheMD2Models.Records[qx::TheEntities.Records[id].MD2Model].FrameCount, 3);
}

TEST_F(ModelAllocation, MdlModelsAreRefusedWholeWhenAnAllocationFails) {
    mdlfixtures::MdlBuilder file;
    file.Parents = {-1, 0};
    file.Textures = {{8, 8}};
    file.SequenceGroups = 2;
    const std::string path = write("model.mdl", file.Bytes());
    const auto [id, allocations] =
        failEachAllocation([&] { return Scene_CreateEntity(path.c_str(), "model", 0); },
                           "model.mdl' couldn't be loaded: out of memory");
    ASSERT_GE(id, 0) << Log();
    EXPECT_GT(allocations, 10);
    EXPECT_EQ(Entity_GetBoneCount(id), 2);
}

// On a device every load reaches the layer: the MD2 frames' vertex buffers (or, on the software
// path, their positions), the MDL model's buffer on both paths, the X meshes. Each of their
// allocations fails in turn too; the model that loads has every part it draws from.
TEST_F(ModelAllocation, LoadsOnADeviceAreRefusedWholeWhenTheLayerRunsOutOfMemory) {
    REQUIRE_DEVICE();
    InitMD2();
    md2fixtures::Md2Builder md2;
    md2.FrameNames = {"stand01", "stand02", "run01"};
    mdlfixtures::MdlBuilder mdl;
    mdl.Parents = {-1, 0};
    mdl.Textures = {{8, 8}};
    const struct {
        const char* Name;
        const char* File;
        std::string Bytes;
        int32_t CpuPath;
        const char* Refusal;
    } loads[] = {
        {"MD2, vertex shader", "shader.md2", md2.Bytes(), 0,
         "shader.md2 couldn't be loaded: out of memory"},
        {"MD2, software", "software.md2", md2.Bytes(), 1,
         "software.md2 couldn't be loaded: out of memory"},
        {"MDL, vertex shader", "shader.mdl", mdl.Bytes(), 0,
         "shader.mdl' couldn't be loaded: out of memory"},
        {"MDL, CPU", "cpu.mdl", mdl.Bytes(), 1, "cpu.mdl' couldn't be loaded: out of memory"},
        {"X", "model.x", kXModel, 0, "model.x refused: out of memory"},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(load.Name);
        Engine_SetShaderMode(load.CpuPath);
        const std::string path = write(load.File, load.Bytes);
        const auto [id, allocations] = failEachAllocation(
            [&] { return Scene_CreateEntity(path.c_str(), "model", 0); }, load.Refusal);
        ASSERT_GE(id, 0) << Log();
        EXPECT_GT(allocations, 5);
        const EntitySlot& e = qx::TheEntities.Records[id];
        if (e.Kind == kKindMD2) {
            const ActorModel2& m = qx::TheMD2Models.Records[e.MD2Model];
            for (int32_t f = 0; f < m.FrameCount; ++f)
                EXPECT_TRUE(load.CpuPath ? m.Frames[f].Positions != nullptr
                                         : m.Frames[f].VertexBuffer != nullptr)
                    << "frame " << f;
        } else if (e.Kind == kKindMDL) {
            EXPECT_NE(qx::TheMDLModels.Records[e.MDLModel].VertexBuffer, nullptr);
        }
        Entity_Destroy(id);
    }
    Engine_SetShaderMode(0);
}

// What the address-space tests load: an MD2 of 2,000 triangles and 100 frames over 6,000
// vertices (2.4 MB, 19 MB of frame buffers) and an MDL of 100,000 triangles in 50 strips
// (0.8 MB, some 40 MB of vertices).
std::string largeMd2() {
    md2fixtures::Md2Builder file;
    file.FrameNames.clear();
    for (int f = 0; f < 100; ++f)
        file.FrameNames.push_back("walk" + std::to_string(f));
    file.Vertices.clear();
    file.Triangles.clear();
    for (int v = 0; v < 6000; ++v)
        file.Vertices.push_back({uint8_t(v), uint8_t(v / 256), uint8_t(v % 7)});
    for (int16_t t = 0; t < 2000; ++t)
        file.Triangles.push_back({int16_t(3 * t), int16_t(3 * t + 1), int16_t(3 * t + 2), 0, 1, 2});
    return file.Bytes();
}

std::string largeMdl() {
    mdlfixtures::MdlBuilder file;
    file.VertexCount = 2002;
    file.Commands.clear();
    for (int strip = 0; strip < 50; ++strip) {
        mdlfixtures::Command c{false, {}};
        for (int16_t v = 0; v < 2002; ++v)
            c.Vertices.push_back(v);
        file.Commands.push_back(c);
    }
    return file.Bytes();
}

// A model loaded under address-space caps from one too tight for anything upwards in steps of a
// megabyte until it loads, on the given path, in a process of its own that holds no memory freed
// by earlier tests and whose caps stop nothing else; the exit code says whether every step was
// refused with one line and nothing left, or loaded whole, and the sweep ended loaded. A step
// that aborts ends the process otherwise.
class AddressSpaceSweep : public ModelAllocation {
protected:
    [[noreturn]] void sweep(const std::string& path, int32_t cpuPath, const std::string& refusal) {
        setenv("LP_NUM_THREADS", "2", 1); // as the game's players run it: their stacks count too
        bool sound = CreateDevice();
        InitMD2();
        Engine_SetShaderMode(cpuPath);
        int32_t refused = 0, id = -1;
        for (size_t headroom = 0; sound && id < 0 && headroom <= (size_t(512) << 20);
             headroom += size_t(1) << 20) {
            const size_t lines = logged(refusal);
            const ULONG references = deviceReferences();
            {
                torvane::test::AddressSpaceCap cap(headroom);
                id = Scene_CreateEntity(path.c_str(), "model", 0);
            }
            if (id < 0)
                sound = logged(refusal) == lines + 1 && usedEntities() == 0 && usedModels() == 0 &&
                        deviceReferences() == references;
            refused += id < 0;
        }
        if (id >= 0 && cpuPath == 0) {
            const EntitySlot& e = qx::TheEntities.Records[id];
            if (e.Kind == kKindMD2) {
                const ActorModel2& m = qx::TheMD2Models.Records[e.MD2Model];
                for (int32_t f = 0; f < m.FrameCount; ++f)
                    sound = sound && m.Frames[f].VertexBuffer;
            } else {
                sound = sound && qx::TheMDLModels.Records[e.MDLModel].VertexBuffer;
            }
        }
        std::fprintf(stderr, "%d steps refused, then %s\n", refused,
                     id >= 0 ? "loaded" : "not loaded");
        std::filesystem::remove_all(folder.path()); // the process ends without the fixture's end
        std::exit(sound && refused > 0 && id >= 0 ? 0 : 1);
    }
};

TEST_F(AddressSpaceSweep, Md2AndMdlLoadsAreRefusedOrWholeAtEveryCapNeverAborted) {
    const std::string md2 = write("large.md2", largeMd2()), mdl = write("large.mdl", largeMdl());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sweep(md2, 0, "large.md2 couldn't be loaded: out of memory"),
                ::testing::ExitedWithCode(0), "loaded")
        << "MD2, vertex shader";
    EXPECT_EXIT(sweep(md2, 1, "large.md2 couldn't be loaded: out of memory"),
                ::testing::ExitedWithCode(0), "loaded")
        << "MD2, software";
    EXPECT_EXIT(sweep(mdl, 0, "large.mdl' couldn't be loaded: out of memory"),
                ::testing::ExitedWithCode(0), "loaded")
        << "MDL, vertex shader";
    EXPECT_EXIT(sweep(mdl, 1, "large.mdl' couldn't be loaded: out of memory"),
                ::testing::ExitedWithCode(0), "loaded")
        << "MDL, CPU";
}

} // namespace
