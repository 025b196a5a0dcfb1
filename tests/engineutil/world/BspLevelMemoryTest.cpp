// A level load that runs out of memory: each allocation of the load fails in turn (the
// library's own, and every one our code makes through operator new: the layer's, D3DX's, the
// readers'). What the level cannot be without refuses it whole with one line and leaves nothing;
// a lightmap page or a texture that cannot be made leaves the level loaded and drawing without
// it, and is told once, as lack of memory.
#include "resources/Textures.h"

#include "BspLevelFixture.h"

#include "device/Tables.h"

#include "FailingAllocations.h"

#include <iterator>
#include <new>
#include <regex>
#include <string>
#include <vector>

namespace {

// The library's count of allocations, which operator new asks too.
const torvane::test::AllocationCounter kLibraryCounter{qx::InjectAllocationFailure,
                                                       qx::InjectedAllocationFailurePending,
                                                       qx::InjectedAllocationFailureStrikes};

const char* const kRefusals[] = {
    "BSP SYSTEM : BSPSystem_Load : Couldn't allocate enough memory for loading the bsp map ",
    "BSP SYSTEM 2 : Couldn't create the vertex buffer used for the entire bsp. DirectX error : ",
    "BSP SYSTEM 2 ; Couldn't create the index buffer used for the entire bsp. DirectX error : ",
    "BSP SYSTEM 2 ; Couldn't lock the vertex buffer. Direct X error : ",
    "BSP SYSTEM 2 : Couldn't lock the indices buffer. DirectX error : "};
const char* const kPageLost =
    "| BSP SYSTEM : Couldn't create the lightmap texture 0, probably because memory shortage.\n";

class BspLevelMemory : public BspLevelTest {
protected:
    void SetUp() override {
        BspLevelTest::SetUp();
        torvane::test::CountAllocationsWith(&kLibraryCounter);
    }
    void TearDown() override {
        torvane::test::CountAllocationsWith(nullptr);
        qx::InjectAllocationFailure(0);
        BspLevelTest::TearDown();
    }

    static ULONG deviceReferences() {
        IDirect3DDevice8* device = qx::CurrentDevice();
        device->AddRef();
        return device->Release();
    }

    static int32_t usedTextures() {
        int32_t used = 0;
        for (int32_t i = 1; i < qx::TheTextures.Textures.Count; ++i)
            used += qx::TheTextures.Textures.Records[i].Used;
        return used;
    }

    // The log's lines after the first `from` characters.
    std::vector<std::string> linesSince(size_t from) const {
        const std::string log = Log();
        std::vector<std::string> lines;
        for (size_t at = from, end; at < log.size(); at = end + 1) {
            end = log.find('\n', at);
            if (end == std::string::npos)
                end = log.size();
            lines.push_back(log.substr(at, end - at));
        }
        return lines;
    }

    // The load as the library's export makes it, which stops an exception at its edge.
    static int32_t guardedLoad(int32_t index, const std::string& path) {
        try {
            return BSPSystem_Load(index, path.c_str(), 0, 0, nullptr, 0);
        } catch (const std::bad_alloc&) {
            AddLog("QXUTIL62 : BSPSystem_Load stopped: out of memory");
            return 0;
        }
    }

    // Which of the refusals a line is, -1 for none.
    static int refusal(const std::string& line) {
        for (int i = 0; i < int(std::size(kRefusals)); ++i)
            if (line.find(kRefusals[i]) != std::string::npos)
                return i;
        return -1;
    }
};

TEST_F(BspLevelMemory, ALevelWithoutItsBuffersIsRefusedOneWithoutAPageOrTextureIsDrawn) {
    REQUIRE_DEVICE();
    folder.write("BRICK.bmp", bmp(0xFF646464u));
    folder.write("FLOOR.bmp", bmp(0xFF646464u));
    folder.write("room.bsp", bsptest::oneRoom().bytes());
    const std::string path = (folder / "room.bsp").string();
    const int32_t index = BSPSystem_Create();
    lookFrom(-64, 0, 48);
    // What the process makes once (the neutral lightmap, the layer's programs) is made first.
    ASSERT_EQ(BSPSystem_Load(index, path.c_str(), 0, 0, nullptr, 0), 1);
    const uint32_t whole = drawFrame();
    auto dropTextures = [&] {
        for (int32_t i = 0; i < level(index).TextureCount; ++i)
            TextureFactory_DeleteTexture(level(index).Textures[i].Id);
    };
    dropTextures();
    BSPSystem_Destroy(index);
    BSPSystem_Create();

    const ULONG references = deviceReferences();
    const int32_t textures = usedTextures();
    int refusedFor[std::size(kRefusals)] = {}, pagesLost = 0, texturesLost = 0;
    for (int64_t nth = 1;; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        const size_t logBefore = Log().size();
        const int64_t blocks = torvane::test::LiveAllocations();
        torvane::test::FailAllocation(nth);
        const int32_t loaded = guardedLoad(index, path);
        const bool struck = !torvane::test::AllocationFailurePending();
        torvane::test::FailAllocation(0);
        if (!struck) {
            EXPECT_EQ(loaded, 1);
            EXPECT_GT(nth, 50);
            break;
        }
        const std::vector<std::string> lines = linesSince(logBefore);
        const BSPLevel& l = level(index);
        if (!loaded) {
            ASSERT_EQ(lines.size(), 1u) << Log();
            ASSERT_GE(refusal(lines[0]), 0) << lines[0];
            ++refusedFor[refusal(lines[0])];
            EXPECT_FALSE(l.Faces || l.Vertices || l.Leaves || l.LightmapPages || l.VertexBuffer ||
                         l.IndexBuffer || l.Textures || l.Complete);
            EXPECT_EQ(deviceReferences(), references);
            EXPECT_EQ(usedTextures(), textures);
            EXPECT_EQ(torvane::test::LiveAllocations(), blocks);
            continue;
        }
        ASSERT_TRUE(l.VertexBuffer && l.IndexBuffer && l.Complete);
        const std::string log = Log().substr(logBefore);
        const bool pageLost = log.find(kPageLost) != std::string::npos;
        const bool textureLost =
            std::regex_search(log, std::regex("Couldn't (load|make) the texture [^\n]*: out of memory"));
        pagesLost += pageLost;
        texturesLost += textureLost;
        EXPECT_EQ(pageLost, !l.LightmapPages[0].Texture);
        int32_t withoutTexture = 0;
        for (int32_t i = 0; i < l.TextureCount; ++i)
            withoutTexture += l.Textures[i].Id == 0;
        EXPECT_EQ(withoutTexture, textureLost ? 1 : 0) << log;
        EXPECT_FALSE(std::regex_search(log, std::regex("BSP TREE MANAGER : Couldn't load the texture [^:\n]*\n")))
            << "a texture without memory is not missing\n"
            << log;
        const uint32_t pixel = drawFrame();
        EXPECT_EQ(level(index).FacesDrawn, 10);
        if (!pageLost && !textureLost) {
            EXPECT_EQ(pixel, whole) << log;
        }
        dropTextures();
        BSPSystem_Destroy(index);
        BSPSystem_Create();
    }
    EXPECT_GT(refusedFor[0], 0) << "the loader's own memory";
    EXPECT_GT(refusedFor[1], 0) << "the vertex buffer";
    EXPECT_GT(refusedFor[2], 0) << "the index buffer";
    EXPECT_GT(pagesLost, 0);
    EXPECT_GT(texturesLost, 0);
}

} // namespace
