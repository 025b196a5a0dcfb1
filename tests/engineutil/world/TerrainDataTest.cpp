// The terrain data block: byte-exact round trips, blocks inside larger files, and refused
// damaged or foreign blocks.
#include "world/Terrain.h"

#include "resources/LibraryFixture.h"

#include "Image.h"

#include <cstring>

namespace {

// Saves terrains as binary blocks, inspects the bytes and loads them into other terrains, pinning
// down the block's layout and its refusals. MakeTerrain supplies the source terrain from a picture
// written to the fixture's folder, and the two path helpers reach the saved files there. Each save
// or load takes the block's byte offset in the file as its last argument. A refused load must
// answer 0 and leave the target terrain as it was.
class TerrainData : public LibraryTest {
protected:
    // A 2 x 1 terrain of precision 16 with heights from a small picture.
    void MakeTerrain(int32_t id) {
        d3dx::Image image(16, 8);
        // The low byte peaks at 15 * 13 + 7 * 7 = 244, so it never carries into green and the
        // heights don't wrap.
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                image.at(x, y) = 0xFF000000u | (x * 13 + y * 7);
        auto bytes = d3dx::encodeBmp(image, false);
        folder.write("heightmap.dat", std::string(bytes.begin(), bytes.end()));
        Terrain_Create(id);
        ASSERT_EQ(Terrain_Generate(id, (folder / "heightmap.dat").string().c_str(), 16, 2, 1, 5, 0, 7, 1), id);
        Terrain_SetScaling(id, 2, 1, 2);
    }

    std::string Path(const std::string& name) const { return (folder / name).string(); }
    std::string Read(const std::string& name) const { return folder.read(name); }
};

TEST_F(TerrainData, RoundTripIsByteExactAndResizesTheTarget) {
    REQUIRE_DEVICE();
    MakeTerrain(1);
    ASSERT_EQ(Terrain_SaveTerrainData(1, Path("a.ter").c_str(), 1, 0), 1);
    const std::string saved = Read("a.ter");
    // A 68-byte header, 16 bytes per chunk, then 16 bytes per vertex. Precision 16 cuts a 256-unit
    // chunk into 16 cells, so 17 vertices a side: 68 + 32 + 9248 = 9348 bytes.
    ASSERT_EQ(saved.size(), 68u + 2 * 16 + 2 * 17 * 17 * 16);
    EXPECT_EQ(saved.substr(0, 4), "UERR");

    Terrain_Create(2);
    // The target starts with another precision and chunk count, so the load has to rebuild it and
    // not just fill in heights.
    ASSERT_EQ(Terrain_GenerateEmptyTerrain(2, 8, 1, 1, 0, 0), 2);
    ASSERT_EQ(Terrain_LoadTerrainData(2, Path("a.ter").c_str(), 0), 1);
    const qx::TerrainSlot& loaded = *qx::TerrainById(2);
    EXPECT_EQ(loaded.ChunksX, 2);
    EXPECT_EQ(loaded.Precision, 16);
    EXPECT_EQ(loaded.Scale.x, 2.0f);
    ASSERT_EQ(Terrain_SaveTerrainData(2, Path("b.ter").c_str(), 1, 0), 1);
    EXPECT_TRUE(Read("b.ter") == saved);

    // Heights only: the same heights, the normals left as the target computed them.
    ASSERT_EQ(Terrain_SaveTerrainData(1, Path("c.ter").c_str(), 0, 0), 1);
    EXPECT_EQ(Read("c.ter").size(), 68u + 2 * 16 + 2 * 17 * 17 * 4);
}

TEST_F(TerrainData, BlockInsideALargerFileKeepsTheContainersBytes) {
    REQUIRE_DEVICE();
    MakeTerrain(0);
    const std::string prefix(300, 'p');
    folder.write("container.bin", prefix + std::string(50000, 's'));
    ASSERT_EQ(Terrain_SaveTerrainData(0, Path("container.bin").c_str(), 2, 300), 1);
    std::string container = Read("container.bin");
    EXPECT_EQ(container.substr(0, 300), prefix);
    ASSERT_EQ(Terrain_SaveTerrainData(0, Path("alone.ter").c_str(), 2, 0), 1);
    const std::string alone = Read("alone.ter");
    EXPECT_TRUE(container.substr(300, alone.size()) == alone); // positions counted from the block
    EXPECT_EQ(container.substr(300 + alone.size()), std::string(50000 - alone.size(), 's'));

    Terrain_Create(1);
    Terrain_GenerateEmptyTerrain(1, 16, 2, 1, 0, 0);
    ASSERT_EQ(Terrain_LoadTerrainData(1, Path("container.bin").c_str(), 300), 1);
    // Vertex 40 is row 2, column 6 of the 17-wide grid. Taking it from chunk 1 shows that data
    // past the first chunk arrived too.
    EXPECT_EQ(qx::TerrainById(1)->Chunks[1].Vertices[40].Y, qx::TerrainById(0)->Chunks[1].Vertices[40].Y);

    // Positions counted from the file's start, as older saves wrote them, load too.
    int32_t table = 300 + 68, heights = 300 + 68 + 32;
    std::memcpy(container.data() + 300 + 24, &table, 4);
    std::memcpy(container.data() + 300 + 28, &heights, 4);
    folder.write("old.bin", container);
    EXPECT_EQ(Terrain_LoadTerrainData(1, Path("old.bin").c_str(), 300), 1);
}

TEST_F(TerrainData, DamagedForeignAndMisplacedBlocksAreRefused) {
    REQUIRE_DEVICE();
    Terrain_Create(0);
    EXPECT_EQ(Terrain_SaveTerrainData(0, Path("none.ter").c_str(), 0, 0), 0);
    EXPECT_TRUE(Logged("Can't save a empty or not generated terrain"));
    MakeTerrain(0);
    ASSERT_EQ(Terrain_SaveTerrainData(0, Path("good.ter").c_str(), 1, 0), 1);
    const std::string good = Read("good.ter");
    const float before = qx::TerrainById(0)->Chunks[0].Vertices[3].Y;

    // Patches a fresh copy of the good block, so each patched case has a single wrong 4-byte
    // field.
    auto patched = [&](size_t at, int32_t value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    struct Case {
        const char* Name;
        std::string Bytes;
        int32_t Offset;
    };
    // Bytes 8, 12, 16 and 20 hold the chunk count, the two grid sides and the precision. A count
    // of 7 contradicts the 2 x 1 grid, and 2 * 0x40000000 is 2^31, one more than a signed 32-bit
    // product can hold.
    const Case cases[] = {
        {"old magic", "TERR" + good.substr(4), 0},
        {"foreign magic", "ABCD" + good.substr(4), 0},
        {"cut short", good.substr(0, good.size() - 1), 0},
        {"header only", good.substr(0, 40), 0},
        {"precision 0", patched(20, 0), 0},
        {"precision 1", patched(20, 1), 0},
        {"negative chunks", patched(12, -2), 0},
        {"count disagrees", patched(8, 7), 0},
        {"huge chunk grid", patched(16, 0x40000000), 0},
        {"table elsewhere", patched(24, 12), 0},
        {"offset past the end", good, int32_t(good.size())},
        {"negative offset", good, -4},
    };
    for (const Case& c : cases) {
        folder.write("bad.ter", c.Bytes);
        EXPECT_EQ(Terrain_LoadTerrainData(0, Path("bad.ter").c_str(), c.Offset), 0) << c.Name;
        // The comparison is exact because a refused load may not write at all, not even before it
        // finds the damage.
        EXPECT_EQ(qx::TerrainById(0)->Chunks[0].Vertices[3].Y, before) << c.Name;
    }
    EXPECT_EQ(Terrain_LoadTerrainData(0, Path("missing.ter").c_str(), 0), 0);
}

} // namespace
