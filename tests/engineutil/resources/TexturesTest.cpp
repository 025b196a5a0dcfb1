/*
 * Tests the texture table and the calls that load, share, key, apply, save and free its records.
 * Some tests fill a record by hand through TheTextures and so need no device; the others create
 * one, write small picture files into the test's folder and load them. Loaded pictures are checked
 * through the record's info, the Direct3D object it holds, or raw texels read under a lock. The
 * table and the texture formats are global state, so each test starts by initializing the table
 * and ends by unloading it.
 */
#include "resources/Textures.h"

#include "LibraryFixture.h"

#include "Image.h"

#include <cstring>

namespace {

class Textures : public LibraryTest {
protected:
    // Initialize builds the table directly, so tests that only touch records work without a
    // device.
    void SetUp() override {
        LibraryTest::SetUp();
        TextureFactory_Initialize();
    }
    // Unloads the table before the base teardown runs. This may be the second unload in a test, so
    // UnloadAll has to cope with a table that is already empty.
    void TearDown() override {
        TextureFactory_UnloadAll();
        LibraryTest::TearDown();
    }
    // A 4 x 4 BMP of one colour, written into the test's folder; returns its path.
    std::string writeBmp(const std::string& name, uint32_t colour, uint32_t size = 4) {
        d3dx::Image image(size, size, colour);
        // The corner differs from the rest, so one file gives both a keyed texel at (0, 0) and an
        // ordinary one at (1, 1).
        image.at(0, 0) = 0xFFFF00FFu; // a key colour in the corner
        auto bytes = d3dx::encodeBmp(image, false);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        return (folder / name).string();
    }
    // The raw level-0 texel (4 bytes for 32-bit formats, 2 for 16-bit ones).
    static uint32_t texel(int32_t id, uint32_t x, uint32_t y) {
        IDirect3DTexture8* texture = nullptr;
        TextureFactory_GetDXTexture(id, &texture);
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        texture->GetLevelDesc(0, &desc);
        // A failed lock gives a recognisable value instead of reading through an unset pointer;
        // the expected texels in these tests never equal it.
        if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
            return 0xDEADBEEF;
        // Every format other than the two 32-bit ones is taken as 16-bit, so this helper does not
        // suit compressed textures.
        uint32_t bytes = desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8 ? 4 : 2;
        // Rows are stepped by the pitch, which may be larger than width times texel size.
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch);
        uint32_t value = 0;
        // Copied into a zeroed value: a 16-bit texel fills the low two bytes and the rest stays 0,
        // so red in R5G6B5 reads as 0xF800.
        std::memcpy(&value, row + x * bytes, bytes);
        texture->UnlockRect(0);
        return value;
    }
};

// One row of the format table: the bits and alpha flag that GetTextureInfo should report. Alpha is
// -1 for yes and 0 for no.
struct BitsCase {
    D3DFORMAT format;
    int16_t bits;
    int32_t alpha;
};

// GoogleTest finds this through the type's namespace and prints the format number for a failing
// case instead of the struct's raw bytes.
void PrintTo(const BitsCase& c, std::ostream* os) {
    *os << "format " << c.format;
}

// Adds the parameter to the ordinary fixture, so each case gets a freshly initialized table.
class TextureInfoBits : public Textures, public ::testing::WithParamInterface<BitsCase> {};

} // namespace

TEST_F(Textures, TableStartsWithTheReservedRecord) {
    // Record 0 is always taken, so the first id handed out is 1 and 0 can serve as the failure
    // result.
    EXPECT_EQ(TextureFactory_GetCount(), 1);
    EXPECT_EQ(TextureFactory_GetNewTextureId(), 1);
    EXPECT_EQ(TextureFactory_GetNewTextureId(), 1); // not marked by asking
    // The first request enlarged the table to two records; the second found the same unmarked
    // record and added nothing.
    EXPECT_EQ(TextureFactory_GetCount(), 2);
    TextureInfo info;
    // Filled with a non-zero pattern, so the zeros checked below must have been written by the
    // call.
    std::memset(&info, 0x55, sizeof info);
    TextureFactory_GetTextureInfo(0, &info);
    EXPECT_EQ(info.Exists, 0);
    EXPECT_EQ(info.Width, 0);
    EXPECT_EQ(TextureFactory_UnloadAll(), 1);
    // Unloading removes the reserved record too, unlike the state right after Initialize.
    EXPECT_EQ(TextureFactory_GetCount(), 0);
}

TEST_F(Textures, RefusalsAndTheirLines) {
    EXPECT_EQ(TextureFactory_LoadTextureFromFile("", "x", -1, -1, 0, 0, 0), 0);
    EXPECT_TRUE(Logged("Can't load a texture with an empty filename"));
    std::string missing = (folder / "missing.bmp").string();
    // A null name is accepted and shows up in the log as 'noname'; the load fails because the file
    // is missing.
    EXPECT_EQ(TextureFactory_LoadTextureFromFile(missing.c_str(), nullptr, -1, -1, 0, 0, 0), 0);
    EXPECT_TRUE(Logged("TEXTURE FACTORY 2 : Loading texture " + missing + " ('noname')"));
    EXPECT_TRUE(
        Logged("TEXTURE FACTORY 2 : TextureFactory_LoadTexture : Couldn't load the texture " +
               missing + " because it hasn't been found."));
    EXPECT_EQ(TextureFactory_GetCount(), 1); // no record was left behind
    // The reserved id 0 is refused just like an id beyond the end of the table.
    EXPECT_EQ(TextureFactory_SaveTexture("out.bmp", 0, 0), 0);
    EXPECT_TRUE(Logged(
        "TEXTURE FACTORY 2: TextureFactory_SaveTexture : TextureID Index out of range => 0"));
    EXPECT_EQ(TextureFactory_SaveTexture(nullptr, 1, 0), 0);
    // The table holds one record here, so 4 is past its end.
    EXPECT_EQ(TextureFactory_DeleteTexture(4), 0);
    EXPECT_TRUE(Logged(
        "TEXTURE FACTORY 2 : TextureFactory_DeleteTexture : TextureId Index out of range => 4"));
    EXPECT_EQ(TextureFactory_GetTextureIDByName("nothing"), 0);
    EXPECT_TRUE(Logged("TEXTURE FACTORY 2 : TextureFactory_GetTex : The texture 'nothing' hasn't "
                       "been found in the texture list."));
    char name[512];
    EXPECT_EQ(TextureFactory_GetTextureName(-1, name), 0);
    EXPECT_TRUE(Logged("TextureFactory_GetTextureName : TextureID index out of range => -1"));
}

TEST_P(TextureInfoBits, FollowTheFormatTable) {
    // The record is filled by hand without a texture object, so the result depends on the stored
    // format and size alone.
    int32_t id = TextureFactory_GetNewTextureId();
    TextureSlot& slot = qx::TheTextures.Textures.Records[id];
    slot.Used = 1;
    slot.Width = 8;
    slot.Height = 4;
    slot.Format = GetParam().format;
    std::snprintf(slot.Name, sizeof slot.Name, "n");
    std::snprintf(slot.FileName, sizeof slot.FileName, "f.bmp");
    TextureInfo info{};
    // The call returns 0 even when it fills the info; whether the texture exists is told by
    // info.Exists.
    EXPECT_EQ(TextureFactory_GetTextureInfo(id, &info), 0);
    EXPECT_EQ(info.Exists, 1);
    EXPECT_STREQ(info.Name, "n");
    EXPECT_STREQ(info.FileName, "f.bmp");
    EXPECT_EQ(info.Bits, GetParam().bits);
    EXPECT_EQ(info.Alpha, GetParam().alpha);
    // The 32 is the pixel count, 8 x 4: a 32-bit format gives 4 * 32 = 128 bytes, a 16-bit one 64
    // and an 8-bit entry 32.
    EXPECT_EQ(info.Bytes, GetParam().bits / 8 * 32);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TextureInfoBits,
    ::testing::Values(BitsCase{D3DFMT_A8R8G8B8, 32, -1}, BitsCase{D3DFMT_DXT3, 32, -1},
                      BitsCase{D3DFMT_X8R8G8B8, 32, 0}, BitsCase{D3DFMT_R5G6B5, 16, 0},
                      BitsCase{D3DFMT_X1R5G5B5, 16, 0}, BitsCase{D3DFMT_A4R4G4B4, 16, -1},
                      BitsCase{D3DFMT_DXT1, 8, -1}, BitsCase{D3DFMT_P8, 8, -1}));

TEST_F(Textures, LookupsByNameAndFile) {
    int32_t id = TextureFactory_GetNewTextureId();
    TextureSlot& slot = qx::TheTextures.Textures.Records[id];
    slot.Used = 1;
    std::snprintf(slot.Name, sizeof slot.Name, "Grass");
    std::snprintf(slot.FileName, sizeof slot.FileName, "grass.bmp");
    // Names and file names are compared without regard to case.
    EXPECT_EQ(TextureFactory_IsAlreadyLoaded("grass", nullptr), id);
    EXPECT_EQ(TextureFactory_IsAlreadyLoaded("grass", "GRASS.BMP"), id);
    // When both are given, both must match: the right name with another file is not found.
    EXPECT_EQ(TextureFactory_IsAlreadyLoaded("grass", "rock.bmp"), 0);
    // A null name searches by file alone, and two nulls find nothing.
    EXPECT_EQ(TextureFactory_IsAlreadyLoaded(nullptr, "grass.bmp"), id);
    EXPECT_EQ(TextureFactory_IsAlreadyLoaded(nullptr, nullptr), 0);
    EXPECT_EQ(TextureFactory_GetTextureIDByFilename("Grass.bmp"), id);
    EXPECT_EQ(TextureFactory_SetTextureName(id, "meadow"), 1);
    EXPECT_EQ(TextureFactory_GetTextureIDByName("MEADOW"), id);
    // Deleting returns the id itself on success, not 1, and the name can no longer be found
    // afterwards.
    EXPECT_EQ(TextureFactory_DeleteTexture(id), id);
    EXPECT_EQ(TextureFactory_GetTextureIDByName("meadow"), 0);
}

TEST_F(Textures, LoadingSharesByFileAndReloadsByName) {
    REQUIRE_DEVICE();
    std::string grass = writeBmp("grass.bmp", 0xFF00FF00u);
    std::string rock = writeBmp("rock.bmp", 0xFF808080u);
    int32_t first = TextureFactory_LoadTextureFromFile(grass.c_str(), "grass", -1, -1, 0, 0, 0);
    ASSERT_GE(first, 1);
    // The same file under the same name is not loaded twice: the existing id comes back.
    EXPECT_EQ(TextureFactory_LoadTextureFromFile(grass.c_str(), "grass", -1, -1, 0, 0, 0), first);
    int32_t shared = TextureFactory_LoadTextureFromFile(grass.c_str(), "grass2", -1, -1, 0, 0, 0);
    // A new name for a loaded file gets its own record, but both records point to the same
    // Direct3D texture.
    EXPECT_NE(shared, first);
    IDirect3DTexture8 *a = nullptr, *b = nullptr;
    TextureFactory_GetDXTexture(first, &a);
    TextureFactory_GetDXTexture(shared, &b);
    EXPECT_EQ(a, b);
    // Asking again for the shared name finds it instead of making another copy.
    EXPECT_EQ(TextureFactory_LoadTextureFromFile(grass.c_str(), "grass2", -1, -1, 0, 0, 0), shared);

    // Another file under the name grass: the record is reloaded in place.
    EXPECT_EQ(TextureFactory_LoadTextureFromFile(rock.c_str(), "grass", -1, -1, 0, 0, 0), first);
    TextureFactory_GetDXTexture(first, &a);
    // b was read before the reload and is still the grass texture, so the reload gave the first
    // record a new object and did not overwrite the shared one.
    EXPECT_NE(a, b);
    char file[512];
    TextureInfo info{};
    TextureFactory_GetTextureInfo(first, &info);
    std::snprintf(file, sizeof file, "%s", info.FileName);
    // The record's file name follows the reload, so later lookups by file match what it now holds.
    EXPECT_EQ(std::string(file), rock);
    // The shared copy still holds its own reference: deleting the first record leaves it.
    TextureFactory_DeleteTexture(first);
    TextureFactory_GetDXTexture(shared, &b);
    D3DSURFACE_DESC desc{};
    // Describing the level uses the object itself, which would be gone had the first record
    // released the only reference.
    EXPECT_EQ(b->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
}

TEST_F(Textures, AFailedReloadKeepsTheOldPicture) {
    REQUIRE_DEVICE();
    std::string grass = writeBmp("grass.bmp", 0xFF00FF00u);
    // The file exists and starts like a bitmap, so the load gets past the missing-file check and
    // fails on the contents.
    folder.write("broken.bmp", "BM not really a bitmap");
    int32_t id = TextureFactory_LoadTextureFromFile(grass.c_str(), "grass", -1, -1, 0, 0, 0);
    IDirect3DTexture8 *before = nullptr, *after = nullptr;
    TextureFactory_GetDXTexture(id, &before);
    std::string broken = (folder / "broken.bmp").string();
    // The call reports 0 although the record lives on, so callers must not take 0 to mean that the
    // name is free.
    EXPECT_EQ(TextureFactory_LoadTextureFromFile(broken.c_str(), "grass", -1, -1, 0, 0, 0), 0);
    EXPECT_TRUE(Logged("because the file is invalid."));
    TextureFactory_GetDXTexture(id, &after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(TextureFactory_GetTextureIDByName("grass"), id);
}

TEST_F(Textures, ColourKeyAndSizes) {
    REQUIRE_DEVICE();
    // The checks below read whole 32-bit texels with alpha in the top byte, so they depend on the
    // format this mode selects.
    TextureFactory_SetTextureMode(1);
    std::string keyed = writeBmp("keyed.bmp", 0xFF0000FFu);
    int32_t id = TextureFactory_LoadTextureFromFile(keyed.c_str(), "k", -1, -1, 0xFFFF00FFu, 0, 0);
    ASSERT_GE(id, 1);
    // The corner matches the key and becomes fully transparent; the blue texel after it keeps its
    // alpha of 255.
    EXPECT_EQ(texel(id, 0, 0) >> 24, 0u);
    EXPECT_EQ(texel(id, 1, 1), 0xFF0000FFu);
    std::string plain = writeBmp("plain.bmp", 0xFF0000FFu);
    int32_t unkeyed =
        TextureFactory_LoadTextureFromFile(plain.c_str(), "n", 8, 8, kAlphaFormatNoKey, 0, 0);
    TextureInfo info{};
    TextureFactory_GetTextureInfo(unkeyed, &info);
    EXPECT_EQ(info.Width, 8);
    EXPECT_EQ(info.Alpha, -1);
    EXPECT_EQ(texel(unkeyed, 0, 0), 0xFFFF00FFu); // the with-alpha format, but nothing keyed
}

TEST_F(Textures, PcxFilesGoThroughTheirOwnReader) {
    REQUIRE_DEVICE();
    // A PCX header is 128 bytes; the fields left at 0 include xmin and ymin, so the size is xmax +
    // 1 by ymax + 1.
    std::vector<uint8_t> file(128, 0);
    // Eight bits a pixel here and, below, one plane with 4 bytes a row: three pixels and one byte
    // of padding.
    file[3] = 8;
    file[8] = 2;  // xmax: width 3
    file[10] = 1; // ymax: height 2
    file[65] = 1;
    file[66] = 4;
    // The first row is stored as plain bytes, three pixels of index 1 and the padding. The second
    // is one run: 0xC4 means repeat the next byte 4 times, giving index 2 across the row and its
    // padding.
    file.insert(file.end(), {1, 1, 1, 0, 0xC4, 2});
    // The palette is the last 768 bytes of the file, 256 RGB triples: index 1 is red, index 2
    // green, the rest black.
    for (int n = 0; n < 256; ++n)
        file.insert(file.end(), {uint8_t(n == 1 ? 255 : 0), uint8_t(n == 2 ? 255 : 0), 0});
    // The upper-case extension checks that the PCX reader is chosen without regard to case.
    folder.write("sky.PCX", std::string(file.begin(), file.end()));
    std::string path = (folder / "sky.PCX").string();
    int32_t id = TextureFactory_LoadTextureFromFile(path.c_str(), "sky", -1, -1, 0, 0, 0);
    ASSERT_GE(id, 1);
    EXPECT_TRUE(Logged("TEXTURE FACTORY : Load PCX " + path + " "));
    EXPECT_TRUE(Logged("Load Image " + path + " "));
    // Column 2 is the last real pixel of each row, so a wrong width or mishandled padding would
    // show here.
    EXPECT_EQ(texel(id, 2, 0), 0xF800u); // red in R5G6B5
    EXPECT_EQ(texel(id, 2, 1), 0x07E0u); // green

    // Long enough to hold a header, but all zeros, so the reader must refuse it by its contents.
    folder.write("bad.pcx", std::string(200, '\0'));
    std::string bad = (folder / "bad.pcx").string();
    EXPECT_EQ(TextureFactory_LoadTextureFromFile(bad.c_str(), "bad", -1, -1, 0, 0, 0), 0);
    EXPECT_TRUE(Logged("Couldn't load the texture " + bad + " because the file is invalid."));
}

TEST_F(Textures, ApplyHandInAndSave) {
    REQUIRE_DEVICE();
    IDirect3DDevice8* device = qx::CurrentDevice();
    std::string grass = writeBmp("grass.bmp", 0xFF00FF00u);
    int32_t id = TextureFactory_LoadTextureFromFile(grass.c_str(), "grass", -1, -1, 0, 0, 0);
    TextureFactory_ApplyTexture(0, id);
    TextureFactory_ApplyTexture(2, id);
    // Id 0 unbinds the stage, while the -1 used further down leaves the stage as it is.
    TextureFactory_ApplyTexture(2, 0);
    IDirect3DBaseTexture8* bound = nullptr;
    device->GetTexture(2, &bound);
    // Nothing is bound, so there is no reference to give back here, unlike the lookups on stage 0.
    EXPECT_EQ(bound, nullptr);
    device->GetTexture(0, &bound);
    EXPECT_NE(bound, nullptr);
    if (bound)
        bound->Release();
    TextureFactory_ApplyTexture(0, -1);
    device->GetTexture(0, &bound);
    EXPECT_NE(bound, nullptr);
    if (bound)
        bound->Release();

    // Handing a texture in takes a reference, drops the old one and marks the record used.
    IDirect3DTexture8* made = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made), D3D_OK);
    int32_t slot = TextureFactory_GetNewTextureId();
    EXPECT_EQ(TextureFactory_SetTextureData(slot, &made), 1);
    // One reference from creation, one taken by the record and this one make 3. The Release below
    // undoes the probe, deleting the record drops its share, and the last Release then reaches 0.
    EXPECT_EQ(made->AddRef(), 3u);
    made->Release();
    TextureInfo info{};
    TextureFactory_GetTextureInfo(slot, &info);
    EXPECT_EQ(info.Exists, 1);
    EXPECT_EQ(info.Width, 16);
    EXPECT_EQ(info.Bits, 32);
    TextureFactory_DeleteTexture(slot);
    EXPECT_EQ(made->Release(), 0u);

    std::string saved = (folder / "saved.bmp").string();
    EXPECT_EQ(TextureFactory_SaveTexture(saved.c_str(), id, 0), 1);
    d3dx::Bytes bytes;
    d3dx::Image image;
    // The saved file is read back and decoded, so a success result with an unusable file would not
    // pass.
    ASSERT_TRUE(d3dx::readFileBytes(saved, bytes));
    ASSERT_TRUE(d3dx::decodeImage(bytes, image));
    EXPECT_EQ(image.width, 4u);
}

TEST_F(Textures, ModeThreeEndsWithThirtyTwoBitFormats) {
    REQUIRE_DEVICE();
    TextureFactory_SetTextureMode(3);
    EXPECT_EQ(qx::TheTextures.OpaqueFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(qx::TheTextures.WithAlphaFormat, D3DFMT_A8R8G8B8);
    // Mode 3 passes through all three settings and logs each one; the formats checked above are
    // those of the last, the 32-bit mode.
    EXPECT_TRUE(Logged("Texture mode changed to 16bits mode"));
    EXPECT_TRUE(Logged("Texture mode changed to compressed mode"));
    EXPECT_TRUE(Logged("Texture mode changed to 32bits mode"));
    // The mode is global and would carry over to whatever runs next, so it is set back to 0.
    TextureFactory_SetTextureMode(0);
}

TEST_F(Textures, DeviceCreationBuildsTheTablesAndReleaseAllFreesThem) {
    REQUIRE_DEVICE();
    EXPECT_GE(TextureFactory_GetCount(), 1);
    std::string grass = writeBmp("grass.bmp", 0xFF00FF00u);
    TextureFactory_LoadTextureFromFile(grass.c_str(), "a", -1, -1, 0, 0, 0);
    // Both names share one Direct3D texture, so releasing everything has to give up a reference
    // for each record.
    TextureFactory_LoadTextureFromFile(grass.c_str(), "b", -1, -1, 0, 0, 0);
    EXPECT_EQ(ReleaseAll(), 1);
    EXPECT_EQ(TextureFactory_GetCount(), 0);
    // The record array itself is freed, so pointers to slots taken before ReleaseAll are no longer
    // valid.
    EXPECT_EQ(qx::TheTextures.Textures.Records, nullptr);
}

TEST_F(Textures, CubeTexturesAreHandedInAppliedAndSavedAsDds) {
    REQUIRE_DEVICE();
    IDirect3DDevice8* device = qx::CurrentDevice();
    IDirect3DCubeTexture8* cube = nullptr;
    // Cube textures are a device capability, so a device without them skips the test instead of
    // failing it.
    if (FAILED(device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube)))
        GTEST_SKIP() << "no cube textures";
    int32_t id = TextureFactory_GetNewTextureId();
    EXPECT_EQ(TextureFactory_SetCubeTextureData(id, &cube), 1);
    cube->Release(); // the record keeps its own reference
    IDirect3DCubeTexture8* out = nullptr;
    EXPECT_EQ(TextureFactory_GetDXTextureCube(id, &out), 1);
    EXPECT_EQ(out, cube);
    TextureFactory_ApplyCubeTexture(1, id);
    IDirect3DBaseTexture8* bound = nullptr;
    device->GetTexture(1, &bound);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture8*>(cube));
    if (bound)
        bound->Release();
    // A bound texture is held by the device as well, so the stage is emptied before the record is
    // deleted.
    device->SetTexture(1, nullptr);

    // A cube is saved as DDS even when BMP was asked for.
    std::string file = (folder / "cube.bmp").string();
    EXPECT_EQ(TextureFactory_SaveTexture(file.c_str(), id, 0), 1);
    // The four-byte mark at the start of a DDS file shows the real format in spite of the .bmp
    // name.
    EXPECT_EQ(folder.read("cube.bmp").substr(0, 4), "DDS ");
    TextureInfo info{};
    TextureFactory_GetTextureInfo(id, &info);
    EXPECT_EQ(info.Width, 8);
    EXPECT_EQ(TextureFactory_DeleteTexture(id), id);
    // Asking a deleted record for its cube still returns 1; the null pointer is what tells the
    // caller there is none.
    EXPECT_EQ(TextureFactory_GetDXTextureCube(id, &out), 1);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Textures, DumpListsEveryRecord) {
    int32_t id = TextureFactory_GetNewTextureId();
    TextureSlot& slot = qx::TheTextures.Textures.Records[id];
    slot.Used = 1;
    slot.Width = slot.Height = 2;
    std::snprintf(slot.Name, sizeof slot.Name, "n");
    std::snprintf(slot.FileName, sizeof slot.FileName, "f.bmp");
    TextureFactory_DumpToDebug();
    // The count is the table's length, so it includes the reserved record 0, which is listed as
    // free on the next line.
    EXPECT_TRUE(Logged(" TEXTURES LIST DUMP : 2 slots used."));
    EXPECT_TRUE(Logged("TEXTURE ID#0 | Free texture slot"));
    EXPECT_TRUE(Logged("TEXTURE ID#1 | Name : n | Filename : f.bmp | Size : 2x2."));
}
