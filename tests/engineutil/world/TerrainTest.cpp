// Terrains generated on a real headless device: the game's configurations, heights and picks
// agreeing with the vertices, the quadtree's shape, bad input, and one lit, textured picture.
#include "world/Terrain.h"

#include "device/DeviceState.h"
#include "models/Culling.h"
#include "resources/LibraryFixture.h"
#include "resources/GeneratedTextures.h"
#include "resources/Lights.h"
#include "resources/Materials.h"
#include "resources/RecordingDevice.h"
#include "resources/Textures.h"

#include "Image.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Checks generated terrains from three sides: the vertex data, the height and pick queries, and
// the calls and pixels that drawing produces. The helpers write small BMP files into the fixture's
// folder, carry vertices to world space and swap in a recording device for one render. Engine
// state is global, so SetUp puts back the settings that would otherwise leak from one test into
// the next. The usual order is create, generate, set textures or materials, then query or draw. A
// chunk is 256 units wide, so precision 8 gives 32 cells and 33 vertices a side, the numbers
// behind many of the expectations.
class Terrain : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // A plane of zeros gives distance 0 for any point, so no culling plane set by an earlier
        // test remains.
        std::fill(std::begin(qx::FrustumPlanes), std::end(qx::FrustumPlanes), D3DXPLANE{0, 0, 0, 0});
        // The blue-channel test finishes with mode 1 set, which would change the heights of
        // whatever test runs after it.
        qx::TheTerrains.HeightmapMode = 0;
        qx::TheTerrains.DefaultFlipSign = 1;
    }

    // A BMP height map whose blue channel climbs along x and z, named as the game names it.
    std::string WriteHeightmap(const std::string& name = "heightmap.dat", uint32_t side = 64) {
        d3dx::Image image(side, side);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                image.at(x, y) = 0xFF000000u | ((x * 3 + y * 2) & 0xFF) | (0x40u << 8);
        auto bytes = d3dx::encodeBmp(image, false);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        return (folder / name).string();
    }

    std::string WriteFlat(const std::string& name, uint32_t colour) {
        d3dx::Image image(8, 8, colour);
        auto bytes = d3dx::encodeBmp(image, false);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        return (folder / name).string();
    }

    // Dereferences the lookup without a check, so the id must belong to a created terrain; after a
    // release the lookup gives null.
    static qx::TerrainSlot& Slot(int32_t id) { return *qx::TerrainById(id); }

    // Draws a terrain through a device that writes down the calls it is given.
    static int32_t RecordedRender(int32_t id, std::vector<torvane::test::RecordingDevice::Call>& calls) {
        // The recorder wraps the real device, which is kept so that it can be put back. The
        // recorder lives on this stack frame, so the global pointer has to be restored before
        // returning or it would dangle.
        IDirect3DDevice8* real = qx::CurrentDevice();
        torvane::test::RecordingDevice recorder(real);
        qx::TheDevice.CurrentDevice = &recorder;
        const int32_t drawn = Terrain_Render(id);
        qx::TheDevice.CurrentDevice = real;
        calls = std::move(recorder.Calls);
        return drawn;
    }

    // Every vertex of every chunk, carried to the world.
    static void ForEachVertex(int32_t id, const std::function<void(const D3DXVECTOR3&, int32_t)>& visit) {
        qx::TerrainSlot& terrain = Slot(id);
        for (int32_t c = 0; c < terrain.ChunkCount; ++c)
            for (const Land_TerrainVertex& v : terrain.Chunks[size_t(c)].Vertices) {
                // The stored vertices are in the terrain's own space; the queries take world
                // points, so the world matrix is applied before the visitor sees them.
                D3DXVECTOR3 local{v.X, v.Y, v.Z}, world;
                D3DXVec3TransformCoord(&world, &local, &terrain.WorldMatrix);
                visit(world, c);
            }
    }
};

// A grid size and the world position of its low corner.
struct GameLayout {
    int32_t ChunksX, ChunksZ;
    float X, Z;
};

TEST_F(Terrain, GameConfigurationsAnswerHeightsAndPicksAtEveryVertex) {
    REQUIRE_DEVICE();
    const std::string file = WriteHeightmap();
    // The three layouts cover a grid centred on the origin (10 * 128 = 1280 and 3 * 128 = 384),
    // one moved off it, and one a single chunk deep.
    for (GameLayout layout : {GameLayout{10, 3, -1280, -384}, GameLayout{2, 4, 100, 50}, GameLayout{5, 1, 0, 0}}) {
        SCOPED_TRACE(std::to_string(layout.ChunksX) + "x" + std::to_string(layout.ChunksZ));
        ASSERT_EQ(Terrain_Create(1), 1);
        ASSERT_EQ(Terrain_Generate(1, file.c_str(), 8, layout.ChunksX, layout.ChunksZ, layout.X, 0, layout.Z, 0), 1);
        Terrain_SetTextureScale(1, 10, 10, -1);
        qx::TerrainSlot& terrain = Slot(1);
        EXPECT_EQ(terrain.ChunkCount, layout.ChunksX * layout.ChunksZ);
        // A row of 32 cells takes 33 * 2 = 66 strip indices plus 2 that join it to the next row,
        // so 32 rows make 32 * 68 = 2176.
        EXPECT_EQ(terrain.IndexCount, 2176);
        EXPECT_EQ(terrain.Chunks[0].VertexCount, 1089);
        // Vertex 1088 is the far corner of the 33 x 33 grid, where u reaches the full texture
        // scale.
        EXPECT_FLOAT_EQ(terrain.Chunks[0].Vertices[1088].U, 10.0f);

        // Failures are counted and checked once at the end, because the largest layout visits 30 *
        // 1089 = 32670 vertices.
        int mismatches = 0, pickMisses = 0;
        // 128 is half a chunk, so this is the middle of the terrain; the nudge below goes towards
        // it and keeps edge vertices inside.
        const float centreX = layout.X + float(layout.ChunksX) * 128, centreZ = layout.Z + float(layout.ChunksZ) * 128;
        ForEachVertex(1, [&](const D3DXVECTOR3& vertex, int32_t) {
            D3DXVECTOR3 ground;
            if (!Terrain_GetHeight(1, &vertex, &ground) || std::fabs(ground.y - vertex.y) > 1e-3f)
                ++mismatches;
            // A little inside the terrain, off the grid lines.
            const float dx = vertex.x < centreX ? 0.3f : -0.3f, dz = vertex.z < centreZ ? 0.3f : -0.3f;
            // Heights come from one byte and stay within 0 to 255, so a segment from 500 down to
            // -500 must cross the ground.
            D3DXVECTOR3 above{vertex.x + dx, 500, vertex.z + dz}, below{vertex.x + dx, -500, vertex.z + dz};
            D3DXVECTOR3 probe{above.x, 0, above.z}, height;
            EntityHitResult hit{};
            // The pick is compared with the height query at the same nudged x and z, since the
            // ground there is not at the vertex's own height.
            Terrain_GetHeight(1, &probe, &height);
            if (!Terrain_RayPickingAll(&above, &below, &hit, 1) || std::fabs(hit.Point.y - height.y) > 1e-2f ||
                hit.HitSet != 2 || hit.Cleared2 != 1)
                ++pickMisses;
        });
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(pickMisses, 0);
        EXPECT_EQ(Terrain_FreeMemory(1), 1);
        // A second free finds nothing left to release and answers 0.
        EXPECT_EQ(Terrain_FreeMemory(1), 0);
    }
}

TEST_F(Terrain, StitchedEdgesAgreeAndHeightsComeFromTheBlueChannel) {
    REQUIRE_DEVICE();
    ASSERT_EQ(Terrain_Create(0), 0);
    ASSERT_EQ(Terrain_Generate(0, WriteHeightmap().c_str(), 8, 2, 1, 0, 0, 0, 0), 0);
    const qx::TerrainSlot& terrain = Slot(0);
    ASSERT_EQ(terrain.ChunkCount, 2);
    // The last column of the left chunk (index j * 33 + 32) and the first column of the right one
    // (j * 33) are the same points stored twice. They must match exactly, or a crack or a lighting
    // seam would show between the chunks.
    for (int j = 0; j < 33; ++j) {
        const Land_TerrainVertex& left = terrain.Chunks[0].Vertices[size_t(j) * 33 + 32];
        const Land_TerrainVertex& right = terrain.Chunks[1].Vertices[size_t(j) * 33];
        EXPECT_EQ(left.Y, right.Y);
        EXPECT_EQ(left.Nx, right.Nx);
        // Averaging normals across the seam must still leave them at unit length.
        EXPECT_NEAR(left.Nx * left.Nx + left.Ny * left.Ny + left.Nz * left.Nz, 1.0f, 1e-5f);
    }

    struct Case {
        int32_t Mode;
        double Height;
    };
    const std::string grey = WriteFlat("grey.bmp", 0xFF808080u);
    // Mode 0 takes a single byte as height, 128 here; mode 1 combines several bytes with different
    // weights. The sum is written in double because 128 * 16777216 is 2^31, which no longer fits a
    // signed 32-bit integer.
    for (Case c : {Case{0, 128}, Case{1, 128.0 * 16777216 + 128 * 256 + 128}}) {
        Terrain_SetHMMode(c.Mode);
        ASSERT_EQ(Terrain_Generate(0, grey.c_str(), 64, 1, 1, 0, 0, 0, 0), 0);
        EXPECT_FLOAT_EQ(Slot(0).Chunks[0].Vertices[0].Y, float(c.Height)) << "mode " << c.Mode;
    }
}

// The chunk fill on a caller's grid: the right chunk of a 2 x 1 terrain, 5 x 5 vertices 64
// apart, sampling a 5 x 3 picture of 3-byte pixels whose first byte is 10 + the pixel number.
TEST_F(Terrain, LoadFromHeightDataSamplesTheFirstByteOfThreeBytePixels) {
    constexpr int32_t W = 5, H = 3, n = 5;
    // The two other bytes of each pixel are 0xEE, so reading the wrong one would give 238 instead
    // of a value from 10 to 24.
    std::vector<uint8_t> pixels(W * H * 3, 0xEE);
    for (int32_t k = 0; k < W * H; ++k)
        pixels[size_t(k) * 3] = uint8_t(10 + k);
    // -7 can't come out of the picture, so a height that was never written stands out.
    std::vector<float> heights(n * n, -7);
    std::vector<Land_TerrainVertex> vertices(n * n);
    ASSERT_EQ(Terrain_LoadFromHeightData(n, n, 0.5f, 1, 0.5f, 0, W, H, heights.data(),
                                         vertices.data(), pixels.data(), 64, 256, 0, 0, 0, 2),
              1);
    struct Case {
        int32_t Column, Row, Pixel; // px = (u / 2 + 1 / 2) x W, py = v x H, the far edge one lower
    };
    // For column 2, row 2: u = v = 0.5, px = 0.75 * 5 = 3.75 and py = 1.5, which truncate to 3 and
    // 1, so pixel 1 * 5 + 3 = 8 and height 2 * 18 = 36. At column 4, row 4 the products are 5 and
    // 3, one past the picture, and are pulled back to 4 and 2 for pixel 14.
    for (Case c : {Case{0, 0, 2}, Case{2, 2, 8}, Case{1, 3, 13}, Case{4, 4, 14}, Case{4, 0, 4}}) {
        const size_t k = size_t(c.Row) * n + size_t(c.Column);
        EXPECT_EQ(heights[k], 2.0f * float(10 + c.Pixel)) << c.Column << "," << c.Row;
        const Land_TerrainVertex& v = vertices[k];
        // 256 is where the right chunk starts, 64 the distance between vertices.
        EXPECT_EQ(v.X, 256.0f + 64.0f * float(c.Column));
        EXPECT_EQ(v.Z, 64.0f * float(c.Row));
        EXPECT_EQ(v.Ny, 1.0f);
        EXPECT_EQ(v.U, float(c.Column) / 4);
        EXPECT_EQ(v.V, float(c.Row) / 4);
        // The detail coordinates start out equal to the texture coordinates.
        EXPECT_EQ(v.DetailU, v.U);
        EXPECT_EQ(v.DetailV, v.V);
    }

    // Under the empty flag the grid is laid out and the heights stay as they were.
    std::vector<float> kept(n * n, -7);
    ASSERT_EQ(Terrain_LoadFromHeightData(n, n, 0.5f, 1, 0.5f, 0, W, H, kept.data(), vertices.data(),
                                         pixels.data(), 64, 256, 0, 1, 0, 2),
              1);
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](float h) { return h == -7; }));
    // The last column still lies at 256 + 4 * 64 = 512, so the positions were written although the
    // heights were not.
    EXPECT_EQ(vertices[n * n - 1].X, 512.0f);
}

TEST_F(Terrain, ProgressGroupsAndQuadtreeShapes) {
    REQUIRE_DEVICE();
    std::vector<float> percents;
    // A lambda without captures is needed where a plain function pointer is expected, and it can
    // still use a static local; hence the pointer to the test's vector.
    static std::vector<float>* seen = nullptr;
    seen = &percents;
    // Message 50 carries the progress percentage; other messages are ignored.
    qx::TheEngineSettings.EngineCallback = [](int32_t message, int32_t, float value, void*) {
        if (message == 50)
            seen->push_back(value);
    };
    Terrain_Create(2);
    ASSERT_EQ(Terrain_GenerateEmptyTerrain(2, 8, 10, 1, 0, 0), 2);
    // The callback writes into a vector local to this test, so it must be unhooked before that
    // vector goes away.
    qx::TheEngineSettings.EngineCallback = nullptr;
    // Ten chunks give 14 reports in steps of a fifteenth: the first is 6.67 and the last 93.33, so
    // 100 itself is not reported.
    ASSERT_EQ(percents.size(), 14u);
    EXPECT_NEAR(percents.front(), 100.0f / 15, 1e-3f);
    EXPECT_NEAR(percents.back(), 1400.0f / 15, 1e-3f);

    // Precision 2 gives 129 * 129 = 16641 vertices per chunk. Three chunks make 49923, but four
    // would make 66564, beyond the reach of a 16-bit index. Chunk 3 therefore opens a second group
    // and starts again at base vertex 0.
    ASSERT_EQ(Terrain_GenerateEmptyTerrain(2, 2, 4, 1, 0, 0), 2);
    EXPECT_EQ(Slot(2).Groups.size(), 2u);
    EXPECT_EQ(Slot(2).Chunks[3].Group, 1);
    EXPECT_EQ(Slot(2).Chunks[3].BaseVertex, 0);

    // Precision 64 leaves 4 cells a side in a single chunk, so the root needs no children and is
    // itself the leaf.
    ASSERT_EQ(Terrain_GenerateEmptyTerrain(2, 64, 1, 1, 0, 0), 2);
    const Land_TerrainQuadtree* root = Slot(2).Quadtree;
    EXPECT_EQ(root->IsLeaf, 1);
    EXPECT_EQ(root->CellX1, 4);
    EXPECT_EQ(root->CellZ1, 4);

    ASSERT_EQ(Terrain_GenerateEmptyTerrain(2, 8, 3, 3, 0, 0), 2);
    // The terrain was generated anew, so the root has to be read again.
    root = Slot(2).Quadtree;
    // Three chunks a side are padded to the next power of two: 4 * 256 = 1024. The last quadrant
    // still holds the real chunk at column 2, row 2, but its own last child is column 3, row 3,
    // which lies outside.
    EXPECT_EQ(root->BoxMax.x, 1024.0f);
    EXPECT_EQ(root->Children[3]->Outside, 0);
    EXPECT_EQ(root->Children[3]->Children[3]->Outside, 1);
    // A leaf covers one chunk, so for chunk 0 it ends at cell 32.
    EXPECT_EQ(Slot(2).Chunks[0].Leaf->CellX1, 32);
}

TEST_F(Terrain, QueriesClampOntoTheTerrain) {
    REQUIRE_DEVICE();
    Terrain_Create(0);
    // Two chunks by one span 512 x 256 units, the limits used below.
    ASSERT_EQ(Terrain_GenerateEmptyTerrain(0, 8, 2, 1, 0, 0), 0);
    struct Case {
        D3DXVECTOR3 Point;
        float X, Z;
    };
    // The far edges answer from just inside the terrain.
    for (Case c : {Case{{-5, 9, 3}, 0, 3}, Case{{600, 9, 300}, 511.999f, 255.999f},
                   Case{{512, 9, 256}, 511.999f, 255.999f}, Case{{100, 9, 100}, 100, 100}}) {
        D3DXVECTOR3 ground;
        ASSERT_EQ(Terrain_GetHeight(0, &c.Point, &ground), 1);
        // The answer carries the clamped x and z, not the ones asked for: -5 comes back as 0 and
        // 600 as 511.999. The point's own height of 9 plays no part.
        EXPECT_NEAR(ground.x, c.X, 1e-4f) << c.Point.x;
        EXPECT_NEAR(ground.z, c.Z, 1e-4f) << c.Point.z;
        EXPECT_NEAR(ground.y, 0, 1e-4f);
    }
    D3DXVECTOR3 normal, centre{10, 0, 10};
    EXPECT_EQ(Terrain_GetNormal(0, &centre, &normal), 1);
    // With the settings from SetUp, flat ground answers a normal that points down, so y is -1 and
    // not 1.
    EXPECT_NEAR(normal.y, -1, 1e-5f);

    // Raising the shared point of a 2 x 1 terrain reaches both chunks' copies.
    EXPECT_EQ(Terrain_ChangePointAltitude(0, 256, 0, 7, 0, 1, 1), 1);
    // World x 256, z 0 is column 0 of chunk 1 and column 32 of chunk 0. If one copy were missed,
    // the ground would tear open there.
    EXPECT_EQ(Slot(0).Chunks[1].Vertices[0].Y, 7);
    EXPECT_EQ(Slot(0).Chunks[0].Vertices[32].Y, 7);
    int mismatches = 0;
    // Repeats the height check on the edited ground, to show that queries follow the changed
    // vertices and not the heights from generation.
    ForEachVertex(0, [&](const D3DXVECTOR3& vertex, int32_t) {
        D3DXVECTOR3 ground;
        if (!Terrain_GetHeight(0, &vertex, &ground) || std::fabs(ground.y - vertex.y) > 1e-3f)
            ++mismatches;
    });
    EXPECT_EQ(mismatches, 0);

    // A segment ending above the ground hits nothing.
    D3DXVECTOR3 from{10, 50, 10}, to{10, 20, 10};
    EntityHitResult hit{};
    EXPECT_EQ(Terrain_RayPicking(0, &from, &to, &hit, 0), 0);
}

TEST_F(Terrain, BadInputIsRefused) {
    REQUIRE_DEVICE();
    EXPECT_EQ(Terrain_Create(-1), 0);
    EXPECT_EQ(Terrain_Generate(5, nullptr, 8, 1, 1, 0, 0, 0, 0), 0); // never created
    ASSERT_EQ(Terrain_Create(3), 3);
    struct Case {
        int32_t Precision, ChunksX, ChunksZ, Radius;
    };
    // Precision 1 would need 257 * 257 = 66049 vertices per chunk, past 16-bit indices, and above
    // 128 fewer than two cells fit in 256 units. The grids -2 x -2 and 65536 x 65536 catch a check
    // of the product alone: the first gives a harmless-looking 4, the second 2^32, which wraps to
    // 0 in 32 bits.
    for (Case c : {Case{0, 1, 1, 0}, Case{1, 1, 1, 0}, Case{129, 1, 1, 0}, Case{257, 1, 1, 0}, Case{8, 0, 1, 0},
                   Case{8, -2, -2, 0}, Case{8, 1, 0, 0}, Case{8, 65536, 65536, 0}, Case{8, 1, 1, -1}}) {
        EXPECT_EQ(Terrain_Generate(3, nullptr, c.Precision, c.ChunksX, c.ChunksZ, 0, 0, 0, c.Radius), 0)
            << c.Precision << " " << c.ChunksX << "x" << c.ChunksZ << " r" << c.Radius;
        // A count of -1 marks a terrain without chunks, and a refused call must leave it so.
        EXPECT_EQ(Slot(3).ChunkCount, -1);
    }
    // 25 weights are a 5 x 5 filter, radius 2. Generating with radius 3 would need 7 * 7 = 49 and
    // must be refused, not read past the array.
    float weights[25] = {};
    Terrain_SetAffineFilter(3, 1, 2, weights, 1);
    EXPECT_EQ(Terrain_Generate(3, nullptr, 8, 1, 1, 0, 0, 0, 3), 0);
    EXPECT_EQ(Terrain_Generate(3, (folder / "missing.dat").string().c_str(), 8, 1, 1, 0, 0, 0, 0), 0);
    EXPECT_TRUE(Logged("Couldn't open the heightmap"));
    // An existing file that is no picture must fail as cleanly as a missing one.
    folder.write("junk.dat", "not a picture at all");
    EXPECT_EQ(Terrain_Generate(3, (folder / "junk.dat").string().c_str(), 8, 1, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(Slot(3).ChunkCount, -1);
    D3DXVECTOR3 point{0, 0, 0}, out{5, 5, 5};
    // Queries, drawing and chunk switches on a terrain without chunks answer 0.
    EXPECT_EQ(Terrain_GetHeight(3, &point, &out), 0);
    EXPECT_EQ(Terrain_Render(3), 0);
    EXPECT_EQ(Terrain_EnableChunk2(3, 0, 0, 0), 0);

    ASSERT_EQ(Terrain_GenerateEmptyTerrain(3, 8, 2, 2, 0, 0), 3);
    EXPECT_EQ(Terrain_EnableChunk2(3, 2, 0, 0), 0); // would reach chunk 2 through the row
    // Chunk numbers of a 2 x 2 terrain run from 0 to 3, so 4 is the first bad one.
    EXPECT_EQ(Terrain_EnableChunk(3, 4, 0), 0);
    // The far corner at 512, 512 belongs to the terrain and is held by one chunk: the last vertex
    // of chunk 3, index 32 * 33 + 32 = 1088.
    EXPECT_EQ(Terrain_ChangePointAltitude(3, 512, 512, 4, 0, 1, 0), 1);
    EXPECT_EQ(Slot(3).Chunks[3].Vertices[32 * 33 + 32].Y, 4);
    ReleaseAll();
    // Releasing everything drops the slots too, so references taken from Slot earlier must not be
    // used after it.
    EXPECT_EQ(qx::TerrainById(3), nullptr);
}

TEST_F(Terrain, ExpandedTextureSkipsChunksOutsideTheTerrain) {
    REQUIRE_DEVICE();
    Terrain_Create(0);
    ASSERT_EQ(Terrain_GenerateEmptyTerrain(0, 8, 2, 2, 0, 0), 0);
    // The texture is spread over 2 x 2 chunks starting at column -1, row -1. Of those, chunk 0
    // alone lies on the terrain; the others must be skipped without touching chunks that happen to
    // be neighbours in the array.
    ASSERT_EQ(Terrain_ExpandTexture(0, 5, -1, -1, 2, 2, 1), 1);
    const qx::TerrainSlot& terrain = Slot(0);
    EXPECT_EQ(terrain.ExpandedTexture, 1);
    EXPECT_EQ(terrain.Chunks[0].Texture, 5);
    EXPECT_EQ(terrain.Chunks[1].Texture, 0);
    EXPECT_EQ(terrain.Chunks[3].Texture, 0);
    // Chunk 0 is the second of the two chunks the texture spans, so its coordinates run from 0.5
    // to 1.
    EXPECT_FLOAT_EQ(terrain.Chunks[0].Vertices[0].U, 0.5f);
    EXPECT_FLOAT_EQ(terrain.Chunks[0].Vertices[1088].DetailV, 1.0f);
    // A negative texture id is stored as 0, and setting a plain texture ends the expanded state.
    Terrain_SetTexture(0, -3, -1);
    EXPECT_EQ(terrain.ExpandedTexture, 0);
    EXPECT_EQ(terrain.Chunks[0].Texture, 0);
}

TEST_F(Terrain, WaterPlaneCoversTheTerrainAndItsBorder) {
    Terrain_Create(4);
    qx::TerrainSlot& terrain = Slot(4);
    // The grid size is set by hand because the water plane needs nothing else from a generated
    // terrain, so this test runs without a device.
    terrain.ChunksX = 4;
    terrain.ChunksZ = 2;
    Terrain_SetScaling(4, 2, 1, 3); // the plane stays in the terrain's own units
    Terrain_SetWaterEffect(4, 0, 1, 0, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, 0, 10);
    Terrain_SetWaterAltitude(4, 5);
    Terrain_SetWaterColor(4, 1, 0.5f, 0, -1);
    const qx::WaterVertex* v = terrain.Water.Vertices;
    // The plane reaches 10 units past each side: 4 * 256 + 10 = 1034 along x and 2 * 256 + 10 =
    // 522 along z.
    const float expected[4][3] = {{-10, 5, -10}, {1034, 5, -10}, {-10, 5, 522}, {1034, 5, 522}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].X, expected[i][0]);
        EXPECT_EQ(v[i].Y, expected[i][1]);
        EXPECT_EQ(v[i].Z, expected[i][2]);
    }
    // The colour is packed as alpha, red, green, blue. Half green is 127.5, cut to 0x7F, and an
    // alpha of -1 comes out as 0xFF.
    EXPECT_EQ(v[0].Colour, 0xFFFF7F00u);
    Terrain_SetWaterColor(4, 1, 0.5f, 0, 0);
    EXPECT_EQ(terrain.Water.Vertices[3].Colour, 0x00FF7F00u);
    EXPECT_EQ(Terrain_RenderWater(4), 0); // not enabled
}

TEST_F(Terrain, RendersALitTexturedTerrainChunkByChunk) {
    REQUIRE_DEVICE();
    IDirect3DDevice8* device = qx::CurrentDevice();
    const std::string red = WriteFlat("red.bmp", 0xFFFF2020u);
    int32_t texture = TextureFactory_LoadTextureFromFile(red.c_str(), "ground", -1, -1, 0, 0, 0);
    ASSERT_GE(texture, 1);
    int32_t material = MaterialFactory_CreateLightMaterial(1, 1, 1, 1, 0, "ground");
    D3DVECTOR down{0, -1, 0};
    // The light shines straight down, so the flat ground is lit from the front.
    ASSERT_GE(LightFactory_CreateQuickDirectionalLight(&down, 1, 1, 1, 1, "sun", 1), 1);

    Terrain_Create(0);
    ASSERT_EQ(Terrain_GenerateEmptyTerrain(0, 8, 2, 2, -256, -256), 0);
    Terrain_SetTexture(0, texture, -1);
    Terrain_SetMaterial(0, material, -1);
    Terrain_EnableChunk(0, 3, 0); // the far right quarter shows the water below the ground
    const int32_t white = TextureFactory_LoadTextureFromFile(WriteFlat("white.bmp", 0xFFFFFFFFu).c_str(), "water",
                                                             -1, -1, 0, 0, 0);
    Terrain_SetWaterTexture(0, white);
    Terrain_SetWaterColor(0, 0, 1, 0, 1);
    // One unit below the ground, so the water can be seen where chunk 3 is switched off and
    // nowhere through the other chunks.
    Terrain_SetWaterAltitude(0, -1);
    Terrain_SetWaterEnable(0, 1);

    D3DXMATRIX view, projection;
    // The camera looks straight down, so y can't serve as the up vector; z is used, which puts
    // high z at the top of the picture.
    D3DXVECTOR3 eye{0, 400, 0}, at{0, 0, 0}, up{0, 0, 1};
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // A 90-degree view from 400 units up shows 400 units each way. The samples at a quarter of the
    // picture thus hit the ground about 200 units from the centre, inside the terrain's 256, and
    // the corner lies well beyond it.
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1, 1, 1000);
    Viewport_SetBackground(0, 0xFF0000FFu);
    ASSERT_EQ(Viewport_Clear(0, 0), 1);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    const int64_t before = qx::TheEngineSettings.PolygonCounter;
    ASSERT_EQ(Terrain_Render(0), 1);
    // A strip of 2176 indices makes 2174 triangles, and three of the four chunks are drawn. The
    // counter runs on across renders, hence the difference.
    EXPECT_EQ(qx::TheEngineSettings.PolygonCounter - before, 3 * 2174);
    // Visibility is read after the render; the switched-off chunk counts as not visible.
    EXPECT_EQ(Terrain_IsVisible(0, 0), 1);
    EXPECT_EQ(Terrain_IsVisible(0, 3), 0);
    ASSERT_EQ(Terrain_RenderWater(0), 1);
    Viewport_Present(0, HWND(0xFFFFFFFF));

    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(d3d8gl::GetLastFrame(window, pixels, width, height));
    auto at2 = [&](int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; };
    // Chunk 0 lies at low x and low z: the lower left of the picture with z up the screen.
    uint32_t ground = at2(width / 4, height * 3 / 4), water = at2(width * 3 / 4, height / 4);
    uint32_t beyond = at2(width - 1, 0);
    // The limits are wide because lighting and filtering shift the exact values; they still
    // separate red ground, green water and the blue background.
    EXPECT_GT((ground >> 16) & 0xFF, 150u) << std::hex << ground;
    EXPECT_LT(ground & 0xFF, 90u) << std::hex << ground;
    EXPECT_GT((water >> 8) & 0xFF, 200u) << std::hex << water;
    EXPECT_LT((water >> 16) & 0xFF, 40u) << std::hex << water;
    EXPECT_EQ(beyond & 0xFFFFFF, 0x0000FFu) << std::hex << beyond;
}

// What the device is told while a terrain is drawn: the set-up before the first strip, then per
// kept chunk its base vertex, material and textures right before its one strip, and with a
// lightmap beside a detail texture on a two-texture device a second pass of bare strips; the
// vertex buffer is bound once per pass.
TEST_F(Terrain, DrawingSendsEachChunkItsStatesAndOneStrip) {
    REQUIRE_DEVICE();
    using Call = torvane::test::RecordingDevice::Call;
    auto texture = [&](const char* name, uint32_t colour) {
        return TextureFactory_LoadTextureFromFile(WriteFlat(name, colour).c_str(), name, -1, -1, 0,
                                                  0, 0);
    };
    const int32_t ground = texture("ground.bmp", 0xFFFF2020u),
                  rock = texture("rock.bmp", 0xFF808080u);
    const int32_t detail = texture("detail.bmp", 0xFFFFFFFFu),
                  light = texture("light.bmp", 0xFF404040u);
    const int32_t material = MaterialFactory_CreateLightMaterial(1, 1, 1, 1, 0, "ground");
    // The recorder keeps arguments as plain integers, so a texture is recognised by its device
    // pointer, not its id.
    auto surface = [](int32_t id) {
        return uintptr_t(qx::TheTextures.Textures.Records[id].Texture);
    };

    Terrain_Create(0);
    ASSERT_EQ(Terrain_GenerateEmptyTerrain(0, 8, 2, 2, -256, -256), 0);
    Terrain_SetTexture(0, ground, -1);
    // Chunk 1 gets another texture than its neighbours, so a texture left over from the chunk
    // before would be noticed.
    Terrain_SetTexture(0, rock, 1);
    Terrain_SetMaterial(0, material, -1);
    Terrain_SetDetailTexture(0, detail, -1);
    Terrain_SetLightmap(0, light);
    // Switching off a chunk in the middle makes the drawn ones 0, 1 and 3, so a mix-up of draw
    // number and chunk number shows.
    Terrain_EnableChunk(0, 2, 0);
    const qx::TerrainSlot& terrain = Slot(0);

    // Ground, detail and lightmap need three texture stages. Eight stages do it in one pass; with
    // two the lightmap needs a second pass over the chunks.
    struct Case {
        DWORD MaxTextures;
        int Passes;
    } cases[] = {{8, 1}, {2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.MaxTextures);
        qx::TheDevice.DeviceCaps.MaxSimultaneousTextures = c.MaxTextures;
        std::vector<Call> calls;
        ASSERT_EQ(RecordedRender(0, calls), 1);

        std::vector<size_t> draws;
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].Name == "DrawIndexedPrimitive")
                draws.push_back(i);
        ASSERT_EQ(draws.size(), size_t(3 * c.Passes)); // chunks 0, 1 and 3
        // The last value a state had when the first strip was drawn.
        auto stateAtFirstDraw = [&](const char* name, uintptr_t stage, uintptr_t state) {
            // All bits set means the state was never sent before the first strip. Later calls
            // overwrite earlier ones, so the value returned is the one in force at that draw.
            uintptr_t value = ~uintptr_t(0);
            for (size_t i = 0; i < draws[0]; ++i) {
                const Call& call = calls[i];
                // Render state calls carry a state and a value, texture stage calls a stage, a
                // state and a value; the argument count tells them apart.
                if (call.Name == name && call.Arguments.size() == 2 && call.Arguments[0] == state)
                    value = call.Arguments[1];
                if (call.Name == name && call.Arguments.size() == 3 && call.Arguments[0] == stage &&
                    call.Arguments[1] == state)
                    value = call.Arguments[2];
            }
            return value;
        };
        const std::pair<D3DRENDERSTATETYPE, DWORD> renderStates[] = {
            {D3DRS_LIGHTING, 1},         {D3DRS_CULLMODE, D3DCULL_CCW},
            {D3DRS_ZWRITEENABLE, 1},     {D3DRS_ZFUNC, D3DCMP_LESS},
            {D3DRS_NORMALIZENORMALS, 1}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}};
        for (auto [state, value] : renderStates)
            EXPECT_EQ(stateAtFirstDraw("SetRenderState", 0, state), value) << state;
        EXPECT_EQ(stateAtFirstDraw("SetTextureStageState", 1, D3DTSS_COLOROP),
                  uintptr_t(terrain.DetailMapMode));
        EXPECT_EQ(stateAtFirstDraw("SetTextureStageState", 0, D3DTSS_TEXCOORDINDEX), 0u);
        EXPECT_EQ(stateAtFirstDraw("SetTextureStageState", 1, D3DTSS_TEXCOORDINDEX), 1u);
        // Stage 2 carries the lightmap in the single pass. With two stages it must not be touched
        // at all, which shows as the untouched marker.
        EXPECT_EQ(stateAtFirstDraw("SetTextureStageState", 2, D3DTSS_COLOROP),
                  c.Passes == 1 ? uintptr_t(D3DTOP_MODULATE) : ~uintptr_t(0));
        EXPECT_EQ(std::count(calls.begin(), calls.begin() + long(draws[0]),
                             Call{"SetVertexShader", {kTerrainVertexFormat}}),
                  1);
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const Call& call) { return call.Name == "SetStreamSource"; }),
                  c.Passes);

        const int32_t kept[] = {0, 1, 3};
        for (size_t d = 0; d < draws.size(); ++d) {
            const qx::TerrainChunk& chunk = terrain.Chunks[size_t(kept[d % 3])];
            // Takes the calls after the previous strip up to this one, so a state must be sent for
            // this very chunk to count. For the first strip that includes the set-up.
            const std::vector<Call> between(calls.begin() + long(d ? draws[d - 1] + 1 : 0),
                                            calls.begin() + long(draws[d]));
            // Exactly one matching call is wanted; a repeated one fails just as a missing one
            // does.
            auto sent = [&](const char* name, std::vector<uintptr_t> arguments) {
                return std::count(between.begin(), between.end(), Call{name, arguments}) == 1;
            };
            // The draw call has no base vertex argument in this Direct3D version: it travels with
            // SetIndices, checked next. The strip's triangle count is its index count less 2.
            EXPECT_EQ(calls[draws[d]].Arguments,
                      (std::vector<uintptr_t>{D3DPT_TRIANGLESTRIP, 0, uintptr_t(chunk.VertexCount),
                                              0, uintptr_t(terrain.IndexCount - 2)}));
            EXPECT_TRUE(
                sent("SetIndices", {uintptr_t(terrain.IndexBuffer), uintptr_t(chunk.BaseVertex)}))
                << d;
            // The first three strips are the first pass. Comparing against this flag also demands
            // that the second pass sends no material and neither of these textures again.
            const bool firstPass = d < 3;
            const auto material =
                std::count_if(between.begin(), between.end(),
                              [](const Call& call) { return call.Name == "SetMaterial"; });
            EXPECT_EQ(material, firstPass ? 1 : 0) << d;
            EXPECT_EQ(sent("SetTexture", {0, surface(chunk.Texture)}), firstPass) << d;
            EXPECT_EQ(sent("SetTexture", {1, surface(detail)}), firstPass) << d;
        }
        // After the chunks the stages go back to their defaults, and end unset.
        const std::vector<Call> after(calls.begin() + long(draws[2] + 1), calls.end());
        for (const Call& expected :
             {Call{"SetTextureStageState", {1, D3DTSS_COLOROP, D3DTOP_DISABLE}},
              Call{"SetTextureStageState", {0, D3DTSS_COLOROP, D3DTOP_MODULATE}},
              Call{"SetTexture", {0, 0}}, Call{"SetTexture", {1, 0}}})
            EXPECT_NE(std::find(after.begin(), after.end(), expected), after.end())
                << expected.Name;
    }
}

// DOT3 bump mapping sends the light's direction, made a unit vector in its record, packed into
// the texture factor, and puts the chunk textures on stage 1.
TEST_F(Terrain, BumpMappingPacksTheLightDirectionIntoTheTextureFactor) {
    REQUIRE_DEVICE();
    const int32_t ground = TextureFactory_LoadTextureFromFile(
        WriteFlat("ground.bmp", 0xFFFF2020u).c_str(), "ground", -1, -1, 0, 0, 0);
    const int32_t bump =
        TextureFactory_LoadBumpTexture(WriteFlat("bump.bmp", 0xFF8080FFu).c_str(), "bump", 0, 1);
    // Length 2 on purpose, so that the light record has to normalise it.
    D3DVECTOR up{0, 2, 0};
    const int32_t light = LightFactory_CreateQuickDirectionalLight(&up, 1, 1, 1, 1, "sun", 1);
    ASSERT_GE(bump, 1);
    Terrain_Create(0);
    ASSERT_EQ(Terrain_GenerateEmptyTerrain(0, 8, 1, 1, 0, 0), 0);
    Terrain_SetTexture(0, ground, -1);
    Terrain_SetBumpmapping(0, 1, bump, light);

    std::vector<torvane::test::RecordingDevice::Call> calls;
    ASSERT_EQ(RecordedRender(0, calls), 1);
    using Call = torvane::test::RecordingDevice::Call;
    const uintptr_t groundSurface = uintptr_t(qx::TheTextures.Textures.Records[ground].Texture);
    // The unit vector (0, 1, 0) is packed with 0 as 0x80 and 1 as 0xFF, which gives 80 FF 80 under
    // a full alpha. An unnormalised 2 would not fit the byte.
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        Call{"SetRenderState", {D3DRS_TEXTUREFACTOR, 0xFF80FF80u}}),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), Call{"SetTexture", {1, groundSurface}}),
              calls.end());
    // Light ids start at 1 while the records start at 0, unlike textures, whose id is the index.
    const D3DVECTOR& stored = qx::TheLights.Lights.Records[light - 1].Light.Direction;
    EXPECT_FLOAT_EQ(stored.y, 1.0f);
}

} // namespace
