#include "world/WadPackages.h"

#include "resources/LibraryFixture.h"
#include "resources/Textures.h"
#include "device/DebugFiles.h"

#include "Image.h"

#include "PackageWriters.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace packagetest;

uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

const std::vector<WadEntry> kEntries = {
    {"STONE", 0x43, mipTexture("STONE", 16, 8, {0x808080, 0x404040})},
    {"{FENCE", 0x43, mipTexture("{FENCE", 8, 8, {0xFFFFFF, 0x0000FF})},
    {"PALETTE", 0x40, std::string(100, 'p')},
};

class WadPackages : public LibraryTest {
protected:
    void TearDown() override {
        WAD_CloseAll();
        LibraryTest::TearDown();
    }
    int32_t open(const std::string& name, const std::string& bytes) {
        folder.write(name, bytes);
        return WAD_Load((folder / name).string().c_str());
    }
    // Texel (x, y) of level 0.
    uint32_t texel(int32_t id, int x, int y) {
        IDirect3DTexture8* texture = qx::TheTextures.Textures.Records[id].Texture;
        D3DLOCKED_RECT locked{};
        if (!texture || FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
            return 0xDEADBEEF;
        uint32_t value;
        std::memcpy(&value, static_cast<const char*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        texture->UnlockRect(0);
        return value;
    }
};

TEST_F(WadPackages, TexturesComeOnDemandWithTheKeyAsAlpha) {
    REQUIRE_DEVICE();
    ASSERT_EQ(open("a.wad", wad(kEntries)), 0);
    const int32_t stone = WAD_LoadTextureFromWAD("stone", D3DFMT_A8R8G8B8);
    ASSERT_GE(stone, 1);
    const TextureSlot& slot = qx::TheTextures.Textures.Records[stone];
    EXPECT_STREQ(slot.Name, "WAD_stone");
    EXPECT_EQ(slot.Width, 16);
    ASSERT_NE(slot.Texture, nullptr);
    EXPECT_EQ(slot.Texture->GetLevelCount(), 5u); // 16 x 8 down to 1 x 1
    EXPECT_EQ(texel(stone, 0, 0), 0xFF808080u);
    EXPECT_EQ(texel(stone, 1, 0), 0xFF404040u);
    EXPECT_EQ(WAD_LoadTextureFromWAD("STONE", D3DFMT_A8R8G8B8), stone); // already loaded

    const int32_t fence = WAD_LoadTextureFromWAD("{fence", D3DFMT_A8R8G8B8);
    ASSERT_GE(fence, 1);
    EXPECT_EQ(texel(fence, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(texel(fence, 1, 0) >> 24, 0u); // the blue key is transparent

    EXPECT_EQ(WAD_LoadTextureFromWAD("palette", D3DFMT_A8R8G8B8), 0); // not a texture
    EXPECT_EQ(WAD_LoadTextureFromWAD("nothing", D3DFMT_A8R8G8B8), 0);
}

// A texture's name finds, whatever its case, the first mip texture of that name in the first
// package holding one: other entries of the name and later packages are passed over, also
// among two thousand entries.
TEST_F(WadPackages, TheFirstMipTextureOfANameWinsAmongMany) {
    REQUIRE_DEVICE();
    std::vector<WadEntry> many = {{"GRASS", 0x40, std::string(64, 'x')}};
    for (int i = 0; i < 2000; ++i)
        many.push_back({"T" + std::to_string(i), 0x43, mipTexture("T" + std::to_string(i), 8, 8, {0x101010})});
    many.push_back({"grass", 0x43, mipTexture("grass", 8, 8, {0x00FF00})});
    many.push_back({"GRASS", 0x43, mipTexture("GRASS", 8, 8, {0xFF0000})});
    ASSERT_EQ(open("many.wad", wad(many)), 0);
    ASSERT_EQ(open("later.wad", wad({{"T5", 0x43, mipTexture("T5", 8, 8, {0x0000FF})},
                                     {"ONLYHERE", 0x43, mipTexture("ONLYHERE", 8, 8, {0xFFFFFF})}})),
              1);
    const std::pair<const char*, uint32_t> cases[] = {
        {"Grass", 0xFF00FF00u}, {"t5", 0xFF101010u}, {"T1999", 0xFF101010u}, {"onlyhere", 0xFFFFFFFFu}};
    for (const auto& [name, colour] : cases) {
        const int32_t id = WAD_LoadTextureFromWAD(name, D3DFMT_A8R8G8B8);
        ASSERT_GE(id, 1) << name;
        EXPECT_EQ(texel(id, 0, 0), colour) << name;
    }
}

TEST_F(WadPackages, BadPackagesAndTexturesAreRefused) {
    REQUIRE_DEVICE();
    EXPECT_EQ(WAD_CloseAll(), 1);
    EXPECT_TRUE(Logged("WAD MANAGER : Closing all WAD opened sessions."));
    EXPECT_EQ(WAD_Load((folder / "none.wad").string().c_str()), 0);
    EXPECT_TRUE(Logged("Could not load the file : "));

    std::string wad2 = wad(kEntries);
    wad2[3] = '2';
    std::string shortDirectory = wad(kEntries);
    put32(shortDirectory, 4, 1000);
    for (const auto& [name, bytes] : {std::pair{"wad2.wad", wad2}, {"dir.wad", shortDirectory},
                                      {"tiny.wad", std::string("WAD3")}}) {
        EXPECT_EQ(open(name, bytes), 0) << name;
        EXPECT_TRUE(Logged(std::string(name) + ". This is not a valid WAD file")) << name;
    }

    struct Case {
        const char* what;
        std::string entry;
    };
    std::string huge = mipTexture("T", 8, 8, {0});
    put32(huge, 16, 100000);
    std::string wide = mipTexture("T", 8, 8, {0});
    put32(wide, 16, 0x40000000);
    put32(wide, 20, 0x40000000);
    std::string negative = mipTexture("T", 8, 8, {0});
    put32(negative, 20, uint32_t(-8));
    std::string mipPast = mipTexture("T", 8, 8, {0});
    put32(mipPast, 24, 1u << 30);
    std::string shortPalette = mipTexture("T", 8, 8, {0, 1, 2});
    shortPalette.resize(shortPalette.size() - 4);
    const Case cases[] = {{"side above 8192", huge},
                          {"w x h overflowing", wide},
                          {"negative height", negative},
                          {"mip 0 past the entry", mipPast},
                          {"palette past the entry", shortPalette},
                          {"header cut short", std::string(20, 'x')}};
    WAD_CloseAll();
    for (const Case& c : cases) {
        ASSERT_EQ(open("bad.wad", wad({{"T", 0x43, c.entry}})), 0) << c.what;
        EXPECT_EQ(WAD_LoadTextureFromWAD("T", D3DFMT_A8R8G8B8), 0) << c.what;
        WAD_CloseAll();
    }
    EXPECT_TRUE(Logged("Invalid texture format / file format during loading of T"));
}

// Names whose entries lead to one texel block (each with a header of its own) are records of
// their own, named for them, that share one texture; an entry of its own texels, or another
// format or colour key, makes its own. A shared record deleted leaves the others drawing.
TEST_F(WadPackages, NamesOnOneTexelBlockShareOneTexture) {
    REQUIRE_DEVICE();
    ASSERT_EQ(open("shared.wad", wadSharingTexels({"A", "B", "C"}, 16, 8, {0x808080, 0x404040})),
              0);
    ASSERT_EQ(open("own.wad", wad({kEntries[0]})), 1);
    int32_t ids[3];
    const char* names[3] = {"a", "B", "c"};
    for (int i = 0; i < 3; ++i) {
        ids[i] = WAD_LoadTextureFromWAD(names[i], D3DFMT_A8R8G8B8);
        ASSERT_GE(ids[i], 1) << names[i];
        const TextureSlot& slot = qx::TheTextures.Textures.Records[ids[i]];
        EXPECT_EQ(std::string(slot.Name), std::string("WAD_") + names[i]);
        EXPECT_EQ(std::string(slot.FileName), std::string("WAD_") + names[i]);
        EXPECT_EQ(slot.Width, 16);
        EXPECT_EQ(texel(ids[i], 1, 0), 0xFF404040u);
    }
    EXPECT_NE(ids[0], ids[1]);
    const auto texture = [](int32_t id) { return qx::TheTextures.Textures.Records[id].Texture; };
    EXPECT_EQ(texture(ids[1]), texture(ids[0]));
    EXPECT_EQ(texture(ids[2]), texture(ids[0]));
    EXPECT_EQ(WAD_LoadTextureFromWAD("B", D3DFMT_A8R8G8B8), ids[1]); // by name, as before

    const int32_t stone = WAD_LoadTextureFromWAD("stone", D3DFMT_A8R8G8B8);
    ASSERT_GE(stone, 1);
    EXPECT_NE(texture(stone), texture(ids[0]));

    ASSERT_EQ(TextureFactory_DeleteTexture(ids[0]), ids[0]);
    EXPECT_EQ(texel(ids[1], 1, 0), 0xFF404040u);
    TextureFactory_SetAutoTransColor(0xFF404040u, 0);
    WAD_CloseAll();
    ASSERT_EQ(open("shared.wad", wadSharingTexels({"A", "B", "D"}, 16, 8, {0x808080, 0x404040})),
              0);
    const int32_t keyed = WAD_LoadTextureFromWAD("D", D3DFMT_A8R8G8B8);
    ASSERT_GE(keyed, 1);
    EXPECT_NE(texture(keyed), texture(ids[1]));
    EXPECT_EQ(texel(keyed, 1, 0) >> 24, 0u);
    TextureFactory_SetAutoTransColor(0, 0);
}

// Headers that point into each other's texels, each at another place: the texels made from a
// package come to no more than it stores, and the texture past that is not made, in one line
// for each load that asks.
TEST_F(WadPackages, OverlappingTexelsMakeNoMoreThanThePackageStores) {
    REQUIRE_DEVICE();
    // Twenty headers of 64 x 64 whose level 0 starts a byte further each time, in a package of
    // some 7.7 KB: one 4,096-texel texture fits what it stores, a second does not.
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back("T" + std::to_string(i));
    std::string bytes = wadSharingTexels(names, 64, 64, {0x102030});
    const size_t room = 800; // behind the palette, for the palettes read from further on
    bytes.insert(bytes.end() - 20 * 32, room, '\0');
    put32(bytes, 8, uint32_t(bytes.size() - 20 * 32));
    for (int i = 0; i < 20; ++i) {
        const size_t header = 12 + 40 * size_t(i), entry = bytes.size() - 20 * 32 + 32 * size_t(i);
        for (size_t l = 0; l < 4; ++l)
            put32(bytes, header + 24 + 4 * l, le32(bytes, header + 24 + 4 * l) + uint32_t(i));
        put32(bytes, entry + 4, le32(bytes, entry + 4) + uint32_t(room));
    }
    ASSERT_LT(bytes.size(), 2u * 64 * 64);
    ASSERT_EQ(open("overlap.wad", bytes), 0);
    EXPECT_GE(WAD_LoadTextureFromWAD("T0", D3DFMT_A8R8G8B8), 1);
    EXPECT_EQ(WAD_LoadTextureFromWAD("T1", D3DFMT_A8R8G8B8), 0);
    EXPECT_EQ(WAD_LoadTextureFromWAD("T2", D3DFMT_A8R8G8B8), 0);
    EXPECT_TRUE(Logged("WAD MANAGER : The texture T1 was not made: the package's entries overlap, "
                       "and it would make more texels than the package stores\n"));
    EXPECT_TRUE(Logged("The texture T2 was not made"));
}

TEST_F(WadPackages, ReleaseAllClosesThePackages) {
    REQUIRE_DEVICE();
    ASSERT_EQ(open("a.wad", wad(kEntries)), 0);
    ReleaseAll();
    EXPECT_EQ(WAD_LoadTextureFromWAD("stone", D3DFMT_A8R8G8B8), 0);
}

TEST_F(WadPackages, DebugCopiesOnlyWhenSwitchedOnNamedByPackageAndEntry) {
    REQUIRE_DEVICE();
    ASSERT_EQ(open("first.wad", wad(kEntries)), 0);
    ASSERT_EQ(open("second.wad", wad({kEntries[1]})), 1);
    ASSERT_GE(WAD_LoadTextureFromWAD("stone", D3DFMT_A8R8G8B8), 1);
    EXPECT_FALSE(folder.exists("wad_first_STONE.bmp")); // off by default

    qx::SetDebugCopies(true);
    const int32_t fence = WAD_LoadTextureFromWAD("{fence", D3DFMT_A8R8G8B8);
    qx::SetDebugCopies(false);
    ASSERT_GE(fence, 1);
    ASSERT_TRUE(folder.exists("wad_first_{FENCE.bmp")); // beside the log, from the first package
    EXPECT_FALSE(folder.exists("wad_second_{FENCE.bmp"));
    const std::string bytes = folder.read("wad_first_{FENCE.bmp");
    d3dx::Image copy;
    ASSERT_TRUE(d3dx::decodeImage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                  copy));
    EXPECT_EQ(copy.width, 8u);
    EXPECT_EQ(copy.at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(copy.at(1, 0) >> 24, 0u); // the key's alpha kept
}

} // namespace

// Packages take their slots again from the first after all were closed; a texture of a package
// deleted from the texture table is read again into the lowest free texture record.
TEST_F(WadPackages, SlotsAndTexturesAreTakenAgainLowestFirst) {
    REQUIRE_DEVICE();
    ASSERT_EQ(open("a.wad", wad(kEntries)), 0);
    ASSERT_EQ(open("b.wad", wad(kEntries)), 1);
    WAD_CloseAll();
    ASSERT_EQ(open("c.wad", wad(kEntries)), 0);
    ASSERT_EQ(open("d.wad", wad(kEntries)), 1);

    const int32_t stone = WAD_LoadTextureFromWAD("stone", D3DFMT_A8R8G8B8);
    const int32_t fence = WAD_LoadTextureFromWAD("{fence", D3DFMT_A8R8G8B8);
    ASSERT_GE(stone, 1);
    ASSERT_GT(fence, stone);
    EXPECT_EQ(WAD_LoadTextureFromWAD("Stone", D3DFMT_A8R8G8B8), stone);
    TextureFactory_DeleteTexture(stone);
    const int32_t other = TextureFactory_GetNewTextureId();
    ASSERT_EQ(other, stone) << "the freed record is the lowest free one";
    TextureFactory_SetTextureName(other, "WAD_STONE"); // a name alone is no texture in use
    EXPECT_EQ(WAD_LoadTextureFromWAD("stone", D3DFMT_A8R8G8B8), stone);
    EXPECT_EQ(qx::TheTextures.Textures.Records[stone].Used, 1);
    EXPECT_EQ(WAD_LoadTextureFromWAD("STONE", D3DFMT_A8R8G8B8), stone);
    EXPECT_EQ(WAD_LoadTextureFromWAD("{FENCE", D3DFMT_A8R8G8B8), fence);
}
