// Levels whose textures come from WAD and PAK packages: many names on one stored texture build
// it once, in little memory and on little disk, and a texture that memory runs out for leaves
// the level loaded and drawing without it, told as such.
#include "world/BspLevels.h"
#include "world/PakArchives.h"
#include "world/WadPackages.h"

#include "device/Tables.h"
#include "device/Viewports.h"
#include "models/Culling.h"
#include "resources/LibraryFixture.h"
#include "resources/Textures.h"

#include "AddressSpaceCap.h"
#include "BspWriter.h"
#include "FailingAllocations.h"
#include "PackageWriters.h"

#include "Image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace packagetest;

std::string bmp(uint32_t width, uint32_t height, uint32_t colour) {
    const auto bytes = d3dx::encodeBmp(d3dx::Image(width, height, colour), false);
    return std::string(bytes.begin(), bytes.end());
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

// The library's count of allocations, which operator new asks too.
const torvane::test::AllocationCounter kLibraryCounter{qx::InjectAllocationFailure,
                                                       qx::InjectedAllocationFailurePending,
                                                       qx::InjectedAllocationFailureStrikes};

class LevelPackages : public LibraryTest {
protected:
    void TearDown() override {
        torvane::test::CountAllocationsWith(nullptr);
        qx::InjectAllocationFailure(0);
        BSPSystem_DestroyAll();
        WAD_CloseAll();
        Archive_CloseAll();
        Archive_RemoveTempFiles();
        LibraryTest::TearDown();
    }

    std::string write(const std::string& name, const std::string& bytes) {
        folder.write(name, bytes);
        return (folder / name).string();
    }

    // The level naming the textures, loaded into a new record; its index, or -1.
    int32_t loadLevel(const std::vector<std::string>& names, const std::string& file) {
        std::vector<bsptest::Texture> textures;
        for (const std::string& name : names)
            textures.push_back({name});
        const std::string path = write(file, bsptest::oneRoom(textures).bytes());
        const int32_t index = BSPSystem_Create();
        return BSPSystem_Load(index, path.c_str(), 0, 0, nullptr, 0) ? index : -1;
    }

    static BSPLevel& level(int32_t index) { return qx::BSPLevels().Records[index]; }

    // A level naming OWN0 ... OWN19, which the open packages hold each of its own, gets as many
    // textures.
    void expectATextureForEachName() {
        const int32_t index = loadLevel(numbered("OWN", 20), "own.bsp");
        ASSERT_GE(index, 0);
        EXPECT_EQ(distinctTextures(level(index)), 20u);
    }

    // The distinct textures the level's records hold; 0 when a texture is missing.
    static size_t distinctTextures(const BSPLevel& l) {
        std::set<IDirect3DTexture8*> textures;
        for (int32_t i = 0; i < l.TextureCount; ++i) {
            const TextureSlot* slot = qx::UsedTexture(l.Textures[i].Id);
            if (!slot || !slot->Texture)
                return 0;
            textures.insert(slot->Texture);
        }
        return textures.size();
    }

    // Draws a frame from inside the room, facing a wall; the faces drawn.
    int32_t drawFrame(int32_t index) {
        D3DXMATRIX view, projection;
        D3DXMatrixTranslation(&view, -64, -48, 0);
        D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, 1, 1, 2000);
        Viewport_SetCamera(&view, &projection);
        ComputeClipPlanes(nullptr, &view, &projection);
        EXPECT_EQ(Viewport_Clear(0, 0), 1);
        BSPSystem_RenderBSP(index);
        Viewport_Present(0, HWND(0xFFFFFFFF));
        return level(index).FacesDrawn;
    }
};

// A crafted WAD: a thousand names on one 256 x 256 mip texture, each with a header of its
// own (160 KB), and a level naming them all. Each name is a texture record of its own; the
// texture is made once, so the load fits in 128 MB of address space (it took 775 MB).
TEST_F(LevelPackages, AThousandWadNamesOnOneTextureBuildItOnce) {
    REQUIRE_DEVICE();
    const std::vector<std::string> names = numbered("T", 1000);
    ASSERT_EQ(WAD_Load(write("shared.wad", wadSharingTexels(names, 256, 256, {0x406080})).c_str()),
              0);
    int32_t index = -1;
    {
        torvane::test::AddressSpaceCap cap(size_t(128) << 20);
        index = loadLevel(names, "shared.bsp");
    }
    ASSERT_GE(index, 0) << Log();
    ASSERT_EQ(level(index).TextureCount, 1000);
    EXPECT_EQ(distinctTextures(level(index)), 1u) << Log();
    std::set<int32_t> ids;
    for (int32_t i = 0; i < 1000; ++i)
        ids.insert(level(index).Textures[i].Id);
    EXPECT_EQ(ids.size(), 1000u);
    const TextureSlot* last = qx::UsedTexture(level(index).Textures[999].Id);
    ASSERT_TRUE(last);
    EXPECT_STREQ(last->Name, "WAD_T999");
    EXPECT_FALSE(Logged("Couldn't")) << Log();
    EXPECT_GT(drawFrame(index), 0);

    // A package of distinct textures makes one for each name, as it did.
    WAD_CloseAll();
    std::vector<WadEntry> own;
    for (const std::string& name : numbered("OWN", 20))
        own.push_back({name, 0x43, mipTexture(name, 8, 8, {uint32_t(own.size()) * 0x010101})});
    ASSERT_EQ(WAD_Load(write("own.wad", wad(own)).c_str()), 0);
    expectATextureForEachName();
}

// A crafted PAK: a thousand names on one 256 x 256 BMP (260 KB), and a level naming them:
// the names are files of their own, the bytes are on disk once (they took 197 MB) and the
// texture is made once, in 128 MB of address space (it took 435 MB).
TEST_F(LevelPackages, AThousandPakNamesOnOneBmpWriteAndBuildItOnce) {
    REQUIRE_DEVICE();
    const std::string picture = bmp(256, 256, 0xFF406080u);
    std::vector<PakPlace> places;
    for (const std::string& name : numbered("P", 1000))
        places.push_back({name + ".bmp", 12, uint32_t(picture.size())});
    ASSERT_EQ(Archive_OpenPak(write("shared.pak", pakOver(picture, places)).c_str()), 0);
    int32_t index = -1;
    {
        torvane::test::AddressSpaceCap cap(size_t(128) << 20);
        index = loadLevel(numbered("P", 1000), "shared.bsp");
    }
    ASSERT_GE(index, 0) << Log();
    ASSERT_EQ(level(index).TextureCount, 1000);
    EXPECT_EQ(distinctTextures(level(index)), 1u) << Log();
    std::set<int32_t> ids;
    std::set<std::pair<dev_t, ino_t>> files;
    for (int32_t i = 0; i < 1000; ++i) {
        const TextureSlot* slot = qx::UsedTexture(level(index).Textures[i].Id);
        ASSERT_TRUE(slot) << i;
        ids.insert(slot->Id);
        EXPECT_EQ(std::filesystem::path(slot->FileName).filename(),
                  "P" + std::to_string(i) + ".bmp");
        struct stat info {};
        ASSERT_EQ(::stat(slot->FileName, &info), 0) << slot->FileName;
        EXPECT_EQ(uint64_t(info.st_size), picture.size());
        files.insert({info.st_dev, info.st_ino});
    }
    EXPECT_EQ(ids.size(), 1000u);
    EXPECT_EQ(files.size(), 1u) << "every name a link to the one copy";
    EXPECT_FALSE(Logged("Couldn't")) << Log();
    EXPECT_GT(drawFrame(index), 0);

    // A package of distinct pictures writes and makes one for each name, as it did.
    Archive_CloseAll();
    std::vector<std::pair<std::string, std::string>> own;
    for (const std::string& name : numbered("OWN", 20))
        own.emplace_back(name + ".bmp", bmp(4, 4, 0xFF000000u | uint32_t(own.size())));
    ASSERT_EQ(Archive_OpenPak(write("own.pak", pak(own)).c_str()), 0);
    expectATextureForEachName();
}

// A level naming 120 distinct 256 x 256 WAD textures in 32 MB of address space: those that
// find no memory are left out and told in one line (they were a line each, and missing), and
// the level loads and draws with the others.
TEST_F(LevelPackages, TexturesMemoryRunsOutForAreToldOnceAndTheLevelLoads) {
    REQUIRE_DEVICE();
    std::vector<WadEntry> entries;
    for (const std::string& name : numbered("BIG", 120))
        entries.push_back({name, 0x43, mipTexture(name, 256, 256, {uint32_t(entries.size())})});
    ASSERT_EQ(WAD_Load(write("big.wad", wad(entries)).c_str()), 0);
    int32_t index = -1;
    {
        torvane::test::AddressSpaceCap cap(size_t(32) << 20);
        index = loadLevel(numbered("BIG", 120), "big.bsp");
    }
    ASSERT_GE(index, 0) << Log();
    int32_t left = 0;
    for (int32_t i = 0; i < level(index).TextureCount; ++i) {
        const TextureSlot* slot = qx::UsedTexture(level(index).Textures[i].Id);
        left += !slot;
        if (slot) {
            EXPECT_NE(slot->Texture, nullptr) << i;
        }
    }
    ASSERT_GT(left, 1) << "the cap leaves room for all";
    ASSERT_LT(left, 120);
    const std::string log = Log();
    EXPECT_NE(log.find(": out of memory (" + std::to_string(left) + " in all: BIG"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("out of memory"), log.rfind("out of memory")) << log;
    EXPECT_EQ(log.find("Couldn't convert"), std::string::npos);
    EXPECT_EQ(log.find("BSP TREE MANAGER : Couldn't load the texture BIG"), std::string::npos);
    EXPECT_GT(drawFrame(index), 0);
}

// Each allocation of WAD_LoadTextureFromWAD made to fail in turn: no texture gives 0 and one
// line saying memory ran out, and leaves no record behind.
TEST_F(LevelPackages, AWadTextureMemoryRunsOutForLeavesNoRecord) {
    REQUIRE_DEVICE();
    ASSERT_EQ(WAD_Load(write("a.wad", wad({{"INWAD", 0x43,
                                            mipTexture("INWAD", 16, 16, {0x0000FF, 0x00FF00})}}))
                           .c_str()),
              0);
    torvane::test::CountAllocationsWith(&kLibraryCounter);
    const int32_t records = TextureFactory_GetCount();
    for (int64_t nth = 1;; ++nth) {
        const size_t logged = Log().size();
        torvane::test::FailAllocation(nth);
        const int32_t id = WAD_LoadTextureFromWAD("INWAD", D3DFMT_A8R8G8B8);
        const bool struck = !torvane::test::AllocationFailurePending();
        torvane::test::FailAllocation(0);
        const std::string lines = Log().substr(logged);
        if (!struck) {
            ASSERT_GE(id, 1);
            EXPECT_NE(qx::UsedTexture(id)->Texture, nullptr);
            EXPECT_GT(nth, 3);
            break;
        }
        if (id) {
            ASSERT_NE(qx::UsedTexture(id)->Texture, nullptr) << nth;
            EXPECT_EQ(lines, "") << nth;
        } else {
            EXPECT_NE(
                lines.find("| WAD MANAGER : Couldn't make the texture INWAD: out of memory\n"),
                std::string::npos)
                << nth << "\n"
                << lines;
            EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << nth << "\n" << lines;
        }
        for (int32_t i = records; i < TextureFactory_GetCount(); ++i)
            TextureFactory_DeleteTexture(i);
    }
}

// Each allocation of a level load whose textures come from a PAK and a WAD package made to fail
// in turn. A load that answers 1 is complete, with its buffers, and draws; a texture memory ran
// out for is left out, told as such and never as missing, and no texture record is left
// without its texture. (A load that answers 0 is the level's own refusal.)
TEST_F(LevelPackages, ALevelLoadsWithoutTheTexturesMemoryRunsOutFor) {
    REQUIRE_DEVICE();
    const std::string pakPath = write("t.pak", pak({{"INPAK.bmp", bmp(2, 2, 0xFF00FF00u)}}));
    const std::string wadPath =
        write("t.wad", wad({{"INWAD", 0x43, mipTexture("INWAD", 16, 16, {0x0000FF, 0x00FF00})}}));
    const std::vector<std::string> names = {"INPAK", "INWAD"};
    std::vector<bsptest::Texture> textures = {{"INPAK"}, {"INWAD"}};
    const std::string level = write("room.bsp", bsptest::oneRoom(textures).bytes());
    const int32_t records = TextureFactory_GetCount();
    torvane::test::CountAllocationsWith(&kLibraryCounter);
    for (int64_t nth = 1;; ++nth) {
        // Every load starts from nothing: packages opened afresh, no texture made yet.
        BSPSystem_DestroyAll();
        for (int32_t i = records; i < TextureFactory_GetCount(); ++i)
            TextureFactory_DeleteTexture(i);
        WAD_CloseAll();
        Archive_CloseAll();
        Archive_RemoveTempFiles();
        ASSERT_EQ(WAD_Load(wadPath.c_str()), 0);
        ASSERT_EQ(Archive_OpenPak(pakPath.c_str()), 0);
        const int32_t index = BSPSystem_Create();
        const size_t logged = Log().size();

        torvane::test::FailAllocation(nth);
        int32_t loaded = 0;
        try {
            loaded = BSPSystem_Load(index, level.c_str(), 0, 0, nullptr, 0);
        } catch (const std::bad_alloc&) { // the export's guard answers 0
        }
        const bool struck = !torvane::test::AllocationFailurePending();
        torvane::test::FailAllocation(0);
        const std::string lines = Log().substr(logged);

        for (int32_t i = records; i < TextureFactory_GetCount(); ++i) {
            if (const TextureSlot* slot = qx::UsedTexture(i)) {
                EXPECT_NE(slot->Texture, nullptr) << nth << ": " << slot->Name;
            }
        }
        EXPECT_EQ(lines.find("Couldn't convert"), std::string::npos) << nth << "\n" << lines;
        if (loaded) {
            const BSPLevel& l = this->level(index);
            ASSERT_TRUE(l.Complete && l.VertexBuffer && l.IndexBuffer) << nth;
            for (int32_t t = 0; t < l.TextureCount; ++t) {
                const std::string missing =
                    "BSP TREE MANAGER : Couldn't load the texture " + names[t];
                EXPECT_EQ(lines.find(missing + "\n"), std::string::npos) << nth << "\n" << lines;
                EXPECT_EQ(lines.find(missing + " ("), std::string::npos) << nth << "\n" << lines;
                if (!l.Textures || l.Textures[t].Id == 0) {
                    EXPECT_NE(lowerCase(lines).find("out of memory"), std::string::npos)
                        << nth << "\n"
                        << lines;
                } else {
                    EXPECT_NE(qx::UsedTexture(l.Textures[t].Id), nullptr) << nth;
                }
            }
            EXPECT_GT(drawFrame(index), 0) << nth;
        }
        if (!struck) {
            ASSERT_EQ(loaded, 1);
            EXPECT_EQ(distinctTextures(this->level(index)), 2u);
            EXPECT_GT(nth, 100);
            break;
        }
        if (HasFailure())
            break;
    }
}

} // namespace
