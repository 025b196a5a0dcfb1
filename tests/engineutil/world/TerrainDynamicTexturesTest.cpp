// Dynamic terrain textures on a real headless device: painted at world rectangles, saved as
// upright BMP pictures, loaded back, ended, and never drawn into the back buffer.
#include "world/Terrain.h"

#include "resources/LibraryFixture.h"
#include "resources/RenderSurfaces.h"
#include "resources/Textures.h"

#include "Image.h"

#include <set>

namespace {

// Paints flat-coloured textures onto terrain chunks and judges the result by the pixels of the
// saved pictures. The fixture builds one 2 x 2 terrain with a red texture, the tests turn its
// chunk textures into render surfaces, paint blue or green rectangles given in world units, then
// save and decode the BMP files. Surfaces have to be created before painting, and painting has to
// happen outside a frame. The three colours differ by a full channel, so a loose comparison still
// tells them apart.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// Owns terrain 0 and the ids of the red and blue textures. Texture ids index the texture records
// directly, which is how the tests look up a chunk's texture.
class DynamicTextures : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // A skip raised in SetUp also keeps the test body from running, so the tests need no
        // device check of their own.
        if (!CreateDevice())
            GTEST_SKIP() << "no Direct3D-8-style device on this machine yet";
        red = LoadFlat("red.bmp", kRed);
        blue = LoadFlat("blue.bmp", kBlue);
        Terrain_Create(0);
        // Generating answers with the terrain's id, so the expected 0 is terrain 0.
        ASSERT_EQ(Terrain_GenerateEmptyTerrain(0, 8, 2, 2, 0, 0), 0);
        // Chunk -1 stands for the whole terrain, so all four chunks start red.
        Terrain_SetTexture(0, red, -1);
    }

    // The key is the colour to be made transparent; passing the texture's own colour as key makes
    // the whole picture transparent.
    int32_t LoadFlat(const std::string& name, uint32_t colour, uint32_t key = 0) {
        auto bytes = d3dx::encodeBmp(d3dx::Image(8, 8, colour), false);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        return TextureFactory_LoadTextureFromFile(Path(name).c_str(), name.c_str(), -1, -1, key,
                                                  0, 0);
    }

    qx::TerrainSlot& Terrain() { return *qx::TerrainById(0); }
    const TextureSlot& Texture(int32_t id) { return qx::TheTextures.Textures.Records[id]; }
    std::string Path(const std::string& name) { return (folder / name).string(); }

    // The saved picture, rows from the top.
    d3dx::Image Picture(const std::string& file) {
        d3dx::Bytes bytes;
        d3dx::Image image;
        // These are EXPECT checks because an ASSERT can't be used in a function that returns a
        // value; the test carries on after a failure here.
        EXPECT_TRUE(d3dx::readFileBytes(Path(file), bytes)) << file;
        EXPECT_TRUE(d3dx::decodeBmp(bytes, image)) << file;
        return image;
    }

    // Paints a texture (blue by default) over the low-x, low-z quarter of a chunk, in world units.
    int32_t PaintQuarter(int32_t chunk, int32_t texture = 0, int32_t blend = 0) {
        // A chunk is 256 units wide, so 128 units from its low corner cover half of each side. On
        // a 64-pixel surface that is pixels 0 to 31 both ways.
        const D3DXVECTOR3& low = Terrain().Chunks[size_t(chunk)].BoxMin;
        return Terrain_DynDrawTexture(0, texture ? texture : blue, low.x, low.z, low.x + 128,
                                      low.z + 128, 0xFFFFFFFFu, blend, 0, 1, 1, 0, 0);
    }

    int32_t red = 0, blue = 0;
};

// Compares blue, green and red with a tolerance of 16 each and ignores alpha. Against red,
// 0xEF0000 still passes (239 to 255 is 16) and 0xEE0000 does not.
bool Near(uint32_t pixel, uint32_t colour) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 16)
            return false;
    return true;
}

TEST_F(DynamicTextures, PaintedChunksSaveAsUprightPicturesAndLoadBack) {
    ASSERT_EQ(Terrain_CreateDynTextures(0, 64, 64, 1, 0), 1);
    std::set<int32_t> surfaces;
    // The ids go into a set so that its size proves each chunk has a surface of its own, and so
    // that they can still be checked after the chunks have dropped them.
    for (const qx::TerrainChunk& chunk : Terrain().Chunks) {
        EXPECT_EQ(Texture(chunk.Texture).Kind, kRenderSurfaceKind);
        surfaces.insert(chunk.Texture);
    }
    EXPECT_EQ(surfaces.size(), 4u);
    EXPECT_EQ(Texture(red).Used, 1); // the copied texture stays

    ASSERT_EQ(PaintQuarter(0), 1);
    ASSERT_EQ(Terrain_SaveDynTextures(0, Path("dyn").c_str()), 1);
    // Low z is the texture's first row, so the paint shows at the picture's top left.
    const d3dx::Image painted = Picture("dyn0.bmp"), untouched = Picture("dyn1.bmp");
    ASSERT_EQ(painted.width, 64u);
    // One pixel is 4 world units here. Pixel 8 lies 32 units in, inside the 128-unit paint, while
    // pixel 56 lies 224 units in and must still show the copied red.
    EXPECT_TRUE(Near(painted.at(8, 8), kBlue)) << std::hex << painted.at(8, 8);
    EXPECT_TRUE(Near(painted.at(8, 56), kRed)) << std::hex << painted.at(8, 56);
    EXPECT_TRUE(Near(painted.at(56, 8), kRed)) << std::hex << painted.at(56, 8);
    EXPECT_TRUE(Near(untouched.at(8, 8), kRed)) << std::hex << untouched.at(8, 8);

    // With 1 as last argument the surfaces are deleted too: the chunks fall back to texture 0 and
    // the records become unused.
    ASSERT_EQ(Terrain_DestroyDynTextures(0, 1), 1);
    for (const qx::TerrainChunk& chunk : Terrain().Chunks)
        EXPECT_EQ(chunk.Texture, 0);
    for (int32_t id : surfaces)
        EXPECT_EQ(Texture(id).Used, 0);

    ASSERT_EQ(Terrain_LoadDynTexture(0, Path("dyn").c_str(), 0, 0), 1);
    const TextureSlot& loaded = Texture(Terrain().Chunks[0].Texture);
    EXPECT_STREQ(loaded.Name, "DynTex0");
    EXPECT_EQ(loaded.Kind, 0);
    // The third argument chooses between an ordinary texture (0) and a render surface (1); the
    // pictures are then saved again from the loaded surfaces.
    ASSERT_EQ(Terrain_LoadDynTexture(0, Path("dyn").c_str(), 1, 0), 1);
    EXPECT_EQ(Texture(Terrain().Chunks[3].Texture).Kind, kRenderSurfaceKind);
    ASSERT_EQ(Terrain_SaveDynTextures(0, Path("again").c_str()), 1);
    EXPECT_TRUE(Near(Picture("again0.bmp").at(8, 8), kBlue));
    EXPECT_TRUE(Near(Picture("again0.bmp").at(56, 56), kRed));

    EXPECT_EQ(Terrain_LoadDynTexture(0, Path("missing").c_str(), 0, 0), 0);
    // A 500-character path must be refused, for loading and for saving alike.
    EXPECT_EQ(Terrain_LoadDynTexture(0, std::string(500, 'a').c_str(), 0, 0), 0);
    EXPECT_EQ(Terrain_SaveDynTextures(0, std::string(500, 'a').c_str()), 0);
}

TEST_F(DynamicTextures, ExpandedTextureSpansTheTerrain) {
    ASSERT_EQ(Terrain_CreateDynExpandTexture(0, 128, 128, 1), 1);
    const int32_t surface = Terrain().Chunks[0].Texture;
    EXPECT_EQ(Terrain().ExpandedTexture, 1);
    for (const qx::TerrainChunk& chunk : Terrain().Chunks)
        EXPECT_EQ(chunk.Texture, surface);
    // Chunk 3 begins halfway along a terrain two chunks wide, hence u = 0.5.
    EXPECT_FLOAT_EQ(Terrain().Chunks[3].Vertices[0].U, 0.5f);

    // The far chunk's quarter is the picture's middle; a rectangle beside the terrain misses.
    ASSERT_EQ(PaintQuarter(3), 1);
    // An expanded surface answers 0 for a rectangle off the terrain, whereas separate chunk
    // surfaces answer 1 for the same miss.
    EXPECT_EQ(Terrain_DynDrawTexture(0, blue, -900, 0, -600, 100, 0xFFFFFFFFu, 0, 0, 1, 1, 0, 0),
              0);
    ASSERT_EQ(Terrain_SaveDynTextures(0, Path("expanded").c_str()), 1);
    const d3dx::Image picture = Picture("expanded.bmp");
    ASSERT_EQ(picture.width, 128u);
    // The 128 pixels span 512 units, again 4 units each. Chunk 3's painted quarter runs from 256
    // to 384 units, which is pixels 64 to 95, so 80 is blue while 20 and 120 stay red.
    EXPECT_TRUE(Near(picture.at(80, 80), kBlue)) << std::hex << picture.at(80, 80);
    EXPECT_TRUE(Near(picture.at(20, 20), kRed)) << std::hex << picture.at(20, 20);
    EXPECT_TRUE(Near(picture.at(120, 120), kRed)) << std::hex << picture.at(120, 120);

    // Ending without deleting keeps an ordinary texture.
    ASSERT_EQ(Terrain_DestroyDynTextures(0, 0), 1);
    EXPECT_EQ(Texture(surface).Kind, 0);
    EXPECT_EQ(Texture(surface).RenderToSurface, nullptr);
    EXPECT_EQ(Terrain().Chunks[2].Texture, surface);

    ASSERT_EQ(Terrain_LoadDynTexture(0, Path("expanded").c_str(), 1, 1), 1);
    EXPECT_EQ(Texture(Terrain().Chunks[0].Texture).Kind, kRenderSurfaceKind);
    EXPECT_EQ(Texture(Terrain().Chunks[0].Texture).Width, 128);
}

TEST_F(DynamicTextures, PaintingMissesAndRefusalsTouchNothing) {
    ASSERT_EQ(Terrain_CreateDynTextures(0, 64, 64, 1, 0), 1);
    // Blended, a texture keyed transparent everywhere leaves the chunk as it was.
    EXPECT_EQ(PaintQuarter(0, LoadFlat("keyed.bmp", kBlue, kBlue), 1), 1);
    // Wholly left of the terrain: nothing to paint, which is no failure.
    EXPECT_EQ(Terrain_DynDrawTexture(0, blue, -900, 0, -600, 100, 0xFFFFFFFFu, 1, 0, 1, 1, 0, 0),
              1);

    // Inside a frame rendering into a surface is refused: the paint must not land in the frame.
    Viewport_SetBackground(0, kGreen);
    // The clear opens the frame and the present closes it, so the paint between them is the one to
    // be refused.
    ASSERT_EQ(Viewport_Clear(0, 0), 1);
    EXPECT_EQ(PaintQuarter(0), 0);
    Viewport_Present(0, HWND(0xFFFFFFFF));
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(d3d8gl::GetLastFrame(window, pixels, width, height));
    // The whole frame must be the background colour; alpha is masked off because it says nothing
    // about where the paint went.
    for (uint32_t pixel : pixels)
        ASSERT_EQ(pixel & 0xFFFFFF, kGreen & 0xFFFFFF) << std::hex << pixel;

    ASSERT_EQ(Terrain_SaveDynTextures(0, Path("kept").c_str()), 1);
    for (const char* file : {"kept0.bmp", "kept1.bmp"}) {
        const d3dx::Image picture = Picture(file);
        EXPECT_TRUE(Near(picture.at(8, 8), kRed)) << file << std::hex << picture.at(8, 8);
    }
}

TEST_F(DynamicTextures, OwnCoordinatesScaleThePaintedTexture) {
    ASSERT_EQ(Terrain_CreateDynTextures(0, 64, 64, 0, 0), 1);
    // Left half green, right half blue, so the sampled colour tells which half of u was used.
    d3dx::Image halves(8, 8, kBlue);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            halves.at(x, y) = kGreen;
    auto bytes = d3dx::encodeBmp(halves, false);
    folder.write("halves.bmp", std::string(bytes.begin(), bytes.end()));
    const int32_t texture = TextureFactory_LoadTextureFromFile(Path("halves.bmp").c_str(), "halves",
                                                               -1, -1, 0, 0, 0);
    const D3DXVECTOR3& low = Terrain().Chunks[0].BoxMin;
    // u = pixel / 128: the whole chunk shows the texture's left, green half.
    ASSERT_EQ(Terrain_DynDrawTexture(0, texture, low.x, low.z, low.x + 256, low.z + 256,
                                     0xFFFFFFFFu, 0, 1, 1.0f / 128, 1.0f / 128, 0, 0),
              1);
    // Without own coordinates the texture is stretched once over the rectangle.
    const D3DXVECTOR3& next = Terrain().Chunks[1].BoxMin;
    ASSERT_EQ(Terrain_DynDrawTexture(0, texture, next.x, next.z, next.x + 256, next.z + 256,
                                     0xFFFFFFFFu, 0, 0, 1.0f / 128, 1.0f / 128, 0, 0),
              1);
    ASSERT_EQ(Terrain_SaveDynTextures(0, Path("own").c_str()), 1);
    const d3dx::Image own = Picture("own0.bmp"), stretched = Picture("own1.bmp");
    // Pixel 56 gives u = 56 / 128 = 0.44, still in the green half. Stretched over 64 pixels it
    // gives 56 / 64 = 0.88, which is blue.
    EXPECT_TRUE(Near(own.at(56, 8), kGreen)) << std::hex << own.at(56, 8);
    EXPECT_TRUE(Near(stretched.at(8, 8), kGreen)) << std::hex << stretched.at(8, 8);
    EXPECT_TRUE(Near(stretched.at(56, 8), kBlue)) << std::hex << stretched.at(56, 8);
}

TEST_F(DynamicTextures, TerrainsWithoutChunksAreRefused) {
    // Terrain 1 exists but was never generated, and id 7 was never created; both must be refused.
    Terrain_Create(1);
    EXPECT_EQ(Terrain_CreateDynTextures(1, 64, 64, 1, 0), 0);
    EXPECT_EQ(Terrain_CreateDynExpandTexture(1, 64, 64, 1), 0);
    EXPECT_EQ(Terrain_LoadDynTexture(1, Path("dyn").c_str(), 0, 0), 0);
    EXPECT_EQ(Terrain_DynDrawTexture(1, blue, 0, 0, 10, 10, 0xFFFFFFFFu, 0, 0, 1, 1, 0, 0), 0);
    EXPECT_EQ(Terrain_CreateDynTextures(7, 64, 64, 1, 0), 0);
    EXPECT_TRUE(Logged("Couldn't create dynamic textures since the terrain is empty"));
}

} // namespace
