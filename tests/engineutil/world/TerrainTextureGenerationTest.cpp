// Textures painted from height bands, read back from the BMP they are saved as.
#include "world/Terrain.h"

#include "resources/LibraryFixture.h"

#include "Image.h"

namespace {

class TextureGeneration : public LibraryTest {
protected:
    std::string Write(const std::string& name, const d3dx::Image& image) {
        auto bytes = d3dx::encodeBmp(image, false);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        return (folder / name).string();
    }

    d3dx::Image Generate(int32_t size) {
        const std::string out = (folder / "out.bmp").string();
        EXPECT_EQ(Terrain_TexGenGenerate(0, heightmap.c_str(), out.c_str(), size), 1);
        d3dx::Image image;
        std::string bytes = folder.read("out.bmp");
        d3dx::decodeImage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, image);
        return image;
    }

    void SetUp() override {
        LibraryTest::SetUp();
        Terrain_Create(0);
        d3dx::Image map(2, 1);
        map.at(0, 0) = 0xFF000000u;  // height 0
        map.at(1, 0) = 0xFF0000FFu;  // height 255
        heightmap = Write("heights.bmp", map);
        d3dx::Image stripes(2, 1);
        stripes.at(0, 0) = 0xFF102030u;
        stripes.at(1, 0) = 0xFF405060u;
        striped = Write("stripes.bmp", stripes);
        blue = Write("blue.bmp", d3dx::Image(1, 1, 0xFF0000C8u));
        red = Write("red.bmp", d3dx::Image(1, 1, 0xFFC80000u));
    }

    std::string heightmap, striped, blue, red;
};

TEST_F(TextureGeneration, LayersMixByHeightBand) {
    struct Layer {
        std::string* File;
        int32_t Low, High;
        float Spread, TileU;
    };
    struct Case {
        const char* Name;
        std::vector<Layer> Layers;
        uint32_t Expected[4]; // output columns 0 to 3
    };
    const Case cases[] = {
        {"full band copies the picture", {{&striped, 0, 255, 1, 1}}, {0xFF102030u, 0xFF405060u, 0xFF102030u, 0xFF405060u}},
        {"high band leaves the low ground transparent black", {{&striped, 240, 255, 1, 1}, {&blue, 40, 40, 1, 1}},
         {0, 0, 0xFF102030u, 0xFF405060u}},
        {"equal layers give the mean", {{&blue, 0, 255, 1, 1}, {&red, 0, 255, 1, 1}}, {0xFF640064u, 0xFF640064u, 0xFF640064u, 0xFF640064u}},
        {"half tiling repeats columns", {{&striped, 0, 255, 1, 0.5f}}, {0xFF102030u, 0xFF102030u, 0xFF405060u, 0xFF405060u}},
    };
    for (const Case& c : cases) {
        Terrain_TexGenClearLayers(0);
        for (const Layer& l : c.Layers)
            Terrain_TexGenAddLayer(0, l.File->c_str(), l.Low, l.High, l.Spread, l.TileU, 1, 0);
        d3dx::Image out = Generate(4);
        ASSERT_EQ(out.width, 4u) << c.Name;
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(out.at(x, 0), c.Expected[x]) << c.Name << " column " << x;
    }
}

TEST_F(TextureGeneration, LayerInputIsChecked) {
    EXPECT_EQ(Terrain_TexGenAddLayer(0, nullptr, 0, 255, 1, 1, 1, 0), 0);
    EXPECT_TRUE(Logged("You didn't specify a picture filename for this layer"));
    EXPECT_EQ(Terrain_TexGenAddLayer(0, std::string(300, 'a').c_str(), 0, 255, 1, 1, 1, 0), 0);
    EXPECT_EQ(Terrain_TexGenAddLayer(0, blue.c_str(), -5, 300, 1, 1, 1, 0), 0);
    EXPECT_EQ(qx::TerrainById(0)->TexGenLayers[0].Low, 0);
    EXPECT_EQ(qx::TerrainById(0)->TexGenLayers[0].High, 255);
    for (int i = 1; i < 40; ++i) // more than 32 layers take part
        EXPECT_EQ(Terrain_TexGenAddLayer(0, (folder / "missing.bmp").string().c_str(), 0, 255, 1, 1, 1, 0), i);
    d3dx::Image out = Generate(2);
    EXPECT_EQ(out.at(0, 0), 0xFF0000C8u);
    EXPECT_TRUE(Logged("Couldn't load the layer file"));
    EXPECT_EQ(Terrain_TexGenGenerate(0, (folder / "none.bmp").string().c_str(), (folder / "x.bmp").string().c_str(), 4), 0);
    EXPECT_EQ(Terrain_TexGenGenerate(0, heightmap.c_str(), (folder / "x.bmp").string().c_str(), -4), 0);
}

} // namespace
