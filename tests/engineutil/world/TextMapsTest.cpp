#include "world/TextMaps.h"

#include "device/Tables.h"
#include "models/Culling.h"
#include "resources/LibraryFixture.h"
#include "resources/Textures.h"

#include "AddressSpaceCap.h"
#include "FailingAllocations.h"

#include "Image.h"

#include <array>
#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Tuple = std::array<float, 8>; // x y z s t nx ny nz, as the map writes them

struct MapSurface {
    std::string Material;
    std::vector<Tuple> Vertices;
    std::vector<int> Indices;
};

std::string number(float value) {
    std::string text = std::to_string(value);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// A map text laid out as the map compiler writes it, with comments between the counts.
std::string textMap(const std::string& name, const std::vector<MapSurface>& surfaces) {
    std::string text = "mapProcFile003\r\n\r\nmodel { /* name = */ \"" + name +
                       "\" /* numSurfaces = */ " + std::to_string(surfaces.size()) + "\r\n\r\n";
    for (size_t s = 0; s < surfaces.size(); ++s) {
        const MapSurface& surface = surfaces[s];
        text += "/* surface " + std::to_string(s) + " */ { \"" + surface.Material +
                "\" /* numVerts = */ " + std::to_string(surface.Vertices.size()) +
                " /* numIndexes = */ " + std::to_string(surface.Indices.size()) + "\r\n";
        for (const Tuple& v : surface.Vertices) {
            text += "(";
            for (float f : v)
                text += " " + number(f);
            text += " ) ";
        }
        text += "\r\n";
        for (int i : surface.Indices)
            text += std::to_string(i) + " ";
        text += "\r\n}\r\n\r\n";
    }
    return text + "}\r\n\r\ninterAreaPortals { /* numAreas = */ 1 /* numIAP = */ 0\r\n}\r\n";
}

// A square in the z = 0 plane from -1 to 1, texture s along x and t along y.
MapSurface square(const std::string& material, float z = 0) {
    return {material,
            {{-1, -1, z, 0, 0, 0, 0, 1},
             {1, -1, z, 1, 0, 0, 0, 1},
             {1, 1, z, 1, 1, 0, 0, 1},
             {-1, 1, z, 0, 1, 0, 0, 1}},
            {0, 1, 2, 0, 2, 3}};
}

const char* kMaterials = "// walls\r\n"
                         "textures/wall\r\n"
                         "{\r\n"
                         "    qer_editorimage textures/wall_editor.tga\r\n"
                         "    /* stages have no effect */\r\n"
                         "    {\r\n"
                         "        blend diffusemap\r\n"
                         "        map textures/stage.tga\r\n"
                         "    }\r\n"
                         "    diffusemap   textures/wall_colour.tga  \r\n"
                         "    bumpmap textures/wall_normals.tga\r\n"
                         "    specularmap textures/wall_shine.tga\r\n"
                         "}\r\n"
                         "textures/floor\r\n"
                         "{\r\n"
                         "    diffusemap textures/floor_colour.tga\r\n"
                         "}\r\n";

// A side x side picture of one colour in an 8-bit run-length BMP: a few kilobytes of file that
// take side x side x 4 bytes to read.
std::string runLengthBmp(uint32_t side) {
    std::string bytes;
    const auto u16 = [&](uint32_t v) { bytes += {char(v & 0xFF), char(v >> 8 & 0xFF)}; };
    const auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    std::string data;
    for (uint32_t row = 0; row < side; ++row) {
        for (uint32_t left = side; left > 0; left -= std::min(left, 255u))
            data += {char(std::min(left, 255u)), char(7)};
        data += {char(0), char(0)}; // the row's end
    }
    data += {char(0), char(1)}; // the picture's end
    constexpr uint32_t kHeaders = 14 + 40 + 256 * 4;
    bytes += "BM";
    u32(kHeaders + uint32_t(data.size())), u32(0), u32(kHeaders);
    u32(40), u32(side), u32(side), u16(1), u16(8), u32(1), u32(uint32_t(data.size()));
    u32(0), u32(0), u32(256), u32(0);
    for (uint32_t i = 0; i < 256; ++i)
        u32(i * 0x010101u);
    return bytes + data;
}

// The library's count of allocations, which operator new asks too.
const torvane::test::AllocationCounter kLibraryCounter{qx::InjectAllocationFailure,
                                                       qx::InjectedAllocationFailurePending,
                                                       qx::InjectedAllocationFailureStrikes};

class TextMaps : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        qx::ReleaseTextMaps();
    }
    void TearDown() override {
        torvane::test::CountAllocationsWith(nullptr);
        qx::InjectAllocationFailure(0);
        qx::ReleaseTextMaps();
        LibraryTest::TearDown();
    }
    std::string directory() const { return folder.path().string() + "/"; }
    int32_t load(const std::string& text) {
        folder.write("area.proc", text);
        return D3_Load((folder / "area.proc").string().c_str(), directory().c_str());
    }
    const qx::D3_Material& material(int32_t index) {
        return qx::TheTextMaps.Materials.at(size_t(index));
    }
    void writePicture(const std::string& name, uint32_t colour) {
        auto bytes = d3dx::encodeBmp(d3dx::Image(4, 4, colour), false);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
    // Materials prefix0 ... prefix<count - 1> in a material text, each with the body lines
    // lines(i) gives; a surface for each.
    std::vector<MapSurface> numberedMaterials(const std::string& prefix, int count,
                                              const std::function<std::string(int)>& lines) {
        std::vector<MapSurface> surfaces;
        std::string bodies;
        for (int i = 0; i < count; ++i) {
            const std::string name = prefix + std::to_string(i);
            surfaces.push_back(square(name));
            bodies += name + "\n{\n" + lines(i) + "}\n";
        }
        folder.write("materials/a.mtr", bodies);
        return surfaces;
    }

    // Material "a" naming textures/one.tga and two.tga, and the default files of textures/b.
    void writeMaterialsAndPictures() {
        folder.write("materials/a.mtr", "a {\n diffusemap textures/one.tga\n bumpmap "
                                        "textures/two.tga\n specularmap textures/one.tga\n}");
        for (const char* picture : {"textures/one.tga", "textures/two.tga", "textures/b_d.tga",
                                    "textures/b_local.tga", "textures/b_s.tga"})
            writePicture(picture, 0xFF808080u);
    }

    struct FailingRun {
        int32_t Result = -2; // -2: the call threw (the export's guard answers its failure)
        bool Struck = false;
        std::string Lines; // what it logged
    };
    // The call with its nth allocation (the library's and ours) made to fail, from empty lists
    // and no texture made by an earlier run.
    FailingRun failingRun(int64_t nth, const std::function<int32_t()>& call) {
        qx::ReleaseTextMaps();
        if (records_ == 0)
            records_ = TextureFactory_GetCount();
        for (int32_t i = records_; i < TextureFactory_GetCount(); ++i)
            TextureFactory_DeleteTexture(i);
        torvane::test::CountAllocationsWith(&kLibraryCounter);
        FailingRun run;
        const size_t logged = Log().size();
        torvane::test::FailAllocation(nth);
        try {
            run.Result = call();
        } catch (const std::bad_alloc&) {
        }
        run.Struck = !torvane::test::AllocationFailurePending();
        torvane::test::FailAllocation(0);
        run.Lines = "\n" + Log().substr(logged);
        return run;
    }
    // Every material name known stands for its own material.
    static void expectMaterialNamesWhole(int64_t nth) {
        const auto& materials = qx::TheTextMaps.Materials;
        EXPECT_EQ(qx::TheTextMaps.MaterialsByName.size(), materials.size()) << nth;
        for (const auto& [name, index] : qx::TheTextMaps.MaterialsByName) {
            ASSERT_LT(size_t(index), materials.size()) << nth << ": " << name;
            EXPECT_EQ(materials[size_t(index)].Name, name) << nth;
        }
    }

    // The log's lines that hold the text.
    int linesWith(const std::string& text) const {
        std::istringstream log(Log());
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find(text) != std::string::npos;
        return count;
    }

private:
    int32_t records_ = 0; // before the first failing run
};

TEST_F(TextMaps, ModelsSurfacesAndNumbersAreRead) {
    std::string text = textMap("_area0", {square("textures/wall"), square("textures/floor", 2)});
    text += "model { \"_area1\" 1\r\n{ \"textures/wall\" 3 3\r\n"
            "( -0.5 12 3. 1e2 .25 0 -1 0 ) ( 0 0 0 0 0 0 0 1 ) ( 1 0 0 1 0 0 0 1 )\r\n2 1 0\r\n}\r\n}\r\n";
    ASSERT_EQ(load(text), 1);
    ASSERT_EQ(qx::TheTextMaps.Models.size(), 2u);
    const qx::D3_Model& area0 = qx::TheTextMaps.Models[0];
    EXPECT_EQ(area0.Name, "_area0");
    ASSERT_EQ(area0.Surfaces.size(), 2u);
    EXPECT_EQ(area0.Surfaces[1].Indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_FLOAT_EQ(area0.Surfaces[1].Vertices[2].Z, 2.0f);
    EXPECT_FLOAT_EQ(area0.Surfaces[1].Centre.z, 2.0f);
    EXPECT_NEAR(area0.Surfaces[1].Radius, 1.4142f, 1e-3f);

    const D3_Vertex& v = qx::TheTextMaps.Models[1].Surfaces[0].Vertices[0];
    struct Case {
        float Read, Expected;
    };
    for (Case c : {Case{v.X, -0.5f}, Case{v.Y, 12}, Case{v.Z, 3}, Case{v.S, 100}, Case{v.T, 0.25f},
                   Case{v.NX, 0}, Case{v.NY, -1}, Case{v.NZ, 0}})
        EXPECT_FLOAT_EQ(c.Read, c.Expected);
    EXPECT_EQ(qx::TheTextMaps.Models[1].Surfaces[0].Indices, (std::vector<uint16_t>{2, 1, 0}));

    ASSERT_EQ(load(textMap("_area2", {square("textures/wall")})), 1); // loads append
    EXPECT_EQ(qx::TheTextMaps.Models.size(), 3u);
}

TEST_F(TextMaps, MaterialsComeFromTheFirstTextNamingThemOrFromDefaultFiles) {
    folder.write("materials/a.mtr", kMaterials);
    folder.write("materials/b.MTR", "textures/floor { diffusemap textures/ignored.tga }");
    folder.write("materials/notes.txt", "textures/sky { diffusemap textures/ignored.tga }");
    struct Case {
        int Surface;
        const char *Diffuse, *Bump, *Specular;
    };
    const std::string dir = directory();
    const Case cases[] = {
        Case{0, "textures/wall_colour.tga", "textures/wall_normals.tga", "textures/wall_shine.tga"},
        Case{1, "textures/floor_colour.tga", "textures/floor_local.tga", "textures/floor_s.tga"},
        Case{2, "textures/sky_d.tga", "textures/sky_local.tga", "textures/sky_s.tga"}};
    for (Case c : cases)
        for (const char* file : {c.Diffuse, c.Bump, c.Specular})
            writePicture(file, 0xFF808080u);
    ASSERT_EQ(load(textMap("_area0", {square("textures/wall"), square("textures/floor"),
                                      square("textures/sky"), square("textures/wall")})),
              1);
    const std::vector<qx::D3_Surface>& surfaces = qx::TheTextMaps.Models[0].Surfaces;
    EXPECT_EQ(surfaces[3].MaterialIndex, surfaces[0].MaterialIndex); // read once, reused
    ASSERT_EQ(qx::TheTextMaps.Materials.size(), 3u);
    for (Case c : cases) {
        const qx::D3_Material& m = material(surfaces[size_t(c.Surface)].MaterialIndex);
        EXPECT_EQ(m.Index, surfaces[size_t(c.Surface)].MaterialIndex);
        for (const char* file : {c.Diffuse, c.Bump, c.Specular})
            EXPECT_TRUE(Logged("Loading texture " + dir + file)) << file;
    }
    EXPECT_EQ(qx::TheTextMaps.MaterialFiles.size(), 2u);
    EXPECT_EQ(material(surfaces[0].MaterialIndex).DiffuseMap, "textures/wall_colour.tga");
    EXPECT_EQ(D3_FindMaterial("textures/sky", dir.c_str()), surfaces[2].MaterialIndex);
    EXPECT_EQ(D3_FindMaterial("textures/Wall", dir.c_str()), 3); // names are case-sensitive
    EXPECT_FALSE(Logged("ignored.tga"));
}

// A material's body is the one after the first place any material text names it, even inside
// a longer name or another body, in the first text that does; the names a map gives are all
// found in one pass. Each row: the name, and the diffuse map its body gives ("" for none).
TEST_F(TextMaps, MaterialBodiesFollowTheFirstPlaceNamingTheMaterial) {
    folder.write("materials/a.mtr", "textures/wall10 {\n diffusemap ten.tga\n}\n"
                                    "textures/wall1 {\n diffusemap one.tga\n}\n"
                                    "xab {\n diffusemap xab.tga\n}\n"
                                    "n1 n2 n3\n{\n diffusemap shared.tga\n}\n"
                                    "nested {\n diffusemap outer.tga\n {\n inner {\n diffusemap in.tga\n }\n }\n}\n");
    folder.write("materials/b.mtr", "later {\n diffusemap later.tga\n}\nab {\n diffusemap b-ab.tga\n}\n");
    const struct {
        const char* Name;
        const char* Diffuse;
    } cases[] = {
        {"textures/wall1", "ten.tga"}, // inside textures/wall10, which comes first
        {"textures/wall10", "ten.tga"},
        {"wall", "ten.tga"},
        {"ab", "xab.tga"},            // inside xab, in the first text
        {"b", "xab.tga"},
        {"n2", "shared.tga"},         // names before one body share it
        {"n3", "shared.tga"},
        {"inner", "in.tga"},
        {"nested", "outer.tga"},
        {"later", "later.tga"},       // only in the second text
        {"nowhere", ""},
    };
    std::vector<MapSurface> surfaces;
    for (const auto& c : cases)
        surfaces.push_back(square(c.Name));
    ASSERT_EQ(load(textMap("_area0", surfaces)), 1);
    ASSERT_EQ(qx::TheTextMaps.Materials.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const qx::D3_Material& m = material(qx::TheTextMaps.Models[0].Surfaces[i].MaterialIndex);
        EXPECT_EQ(m.Name, cases[i].Name);
        EXPECT_EQ(m.DiffuseMap, cases[i].Diffuse) << cases[i].Name;
    }
    // One at a time through the export, the same.
    qx::ReleaseTextMaps();
    const std::string dir = directory();
    qx::TheTextMaps.MaterialFiles.push_back({folder.read("materials/a.mtr"), "a.mtr", 0});
    qx::TheTextMaps.MaterialFiles.push_back({folder.read("materials/b.mtr"), "b.mtr", 1});
    for (const auto& c : cases)
        EXPECT_EQ(material(D3_FindMaterial(c.Name, dir.c_str())).DiffuseMap, c.Diffuse) << c.Name;
}

// A body runs from its "{" to the "}" that ends it, or to the end of its text: by lines, over a
// stage or a comment that does not close, or on one line. Each row: a material text, the
// material, and the diffuse, bump and specular maps its body gives ("" for none).
TEST_F(TextMaps, BodiesAreReadToTheirEndWhereverItIs) {
    const std::string longName(300, 'v');
    const struct {
        const char* What;
        std::string Text;
        const char* Name;
        std::string Diffuse, Bump, Specular;
    } cases[] = {
        {"lines to the end, the last naming a map wins",
         "a {\n diffusemap one.tga\nb {\n diffusemap two.tga\n specularmap s.tga\n", "a", "two.tga",
         "", "s.tga"},
        {"a later body on the same lines", "a {\n diffusemap one.tga\nb {\n diffusemap two.tga\n",
         "b", "two.tga", "", ""},
        {"a stage that does not close", "a {\n diffusemap one.tga\n {\n diffusemap stage.tga\n",
         "a", "one.tga", "", ""},
        {"a closed stage holding one that does not close", "a {\n {\n {\n }\n diffusemap x.tga\n",
         "a", "", "", ""},
        {"a closed stage, a line after it", "a { { x } diffusemap d.tga\n}", "a", "d.tga", "", ""},
        {"one line", "a { bumpmap b.tga c { bumpmap c.tga  ", "a", "", "b.tga c { bumpmap c.tga",
         ""},
        {"one line, a later body", "a { bumpmap b.tga c { bumpmap c.tga  ", "c", "", "c.tga", ""},
        {"a comment that does not close", "a { /* diffusemap x.tga\n}\n", "a", "", "", ""},
        {"a closed comment, the rest of its line", "a { /* c */ diffusemap x.tga }", "a", "x.tga }",
         "", ""},
        {"a line comment", "a {\n// diffusemap no.tga\ndiffusemap yes.tga\n}", "a", "yes.tga", "",
         ""},
        {"one comment skipped, the second starts a line", "a { /* 1 */ /* 2 */ diffusemap x.tga\n}",
         "a", "", "", ""},
        {"/*/ closes itself", "a { /*/ diffusemap x.tga\n}", "a", "x.tga", "", ""},
        {"tabs and carriage returns", "a {\r\n\tdiffusemap\t \tx.tga \t\r\n}\r\n", "a", "x.tga", "",
         ""},
        {"an empty value names none", "a {\n diffusemap x.tga\n diffusemap\n}", "a", "", "", ""},
        {"a key inside a word", "a { xdiffusemap x.tga\n}", "a", "", "", ""},
        {"a key just after the brace", "a {diffusemap x.tga\n}", "a", "x.tga", "", ""},
        {"no brace after the name", "a diffusemap x.tga", "a", "", "", ""},
        {"a name longer than its field is cut", "a {\n specularmap " + longName + "\n}", "a", "",
         "", longName.substr(0, 255)},
    };
    for (const auto& c : cases) {
        qx::ReleaseTextMaps();
        folder.write("materials/a.mtr", c.Text);
        ASSERT_EQ(load(textMap("_area0", {square(c.Name)})), 1) << c.What;
        const qx::D3_Material& m = material(0);
        EXPECT_EQ(m.DiffuseMap, c.Diffuse) << c.What;
        EXPECT_EQ(m.BumpMap, c.Bump) << c.What;
        EXPECT_EQ(m.SpecularMap, c.Specular) << c.What;
    }
}

// However many materials name a texture, it is looked for once a load; textures not found
// are told in one line, the texture table's own when there is one.
TEST_F(TextMaps, MapsAreLookedForOnceAndMissingOnesToldInOneLine) {
    const std::string dir = directory();
    const std::string notFound = "hasn't been found";
    const std::vector<MapSurface> surfaces = numberedMaterials("textures/m", 40, [](int) {
        return " diffusemap shared.tga\n bumpmap missing.tga\n specularmap missing.tga\n";
    });
    writePicture("shared.tga", 0xFF808080u);
    ASSERT_EQ(load(textMap("_area0", surfaces)), 1);
    EXPECT_EQ(linesWith("Loading texture " + dir + "shared.tga"), 1);
    EXPECT_EQ(linesWith(notFound), 1);
    EXPECT_TRUE(Logged("| TEXTURE FACTORY 2 : TextureFactory_LoadTexture : Couldn't load the "
                       "texture " +
                       dir + "missing.tga because it hasn't been found.\n"));

    // Materials no text describes: three default files each, all missing, one line.
    qx::ReleaseTextMaps();
    std::filesystem::remove(folder / "materials/a.mtr");
    const std::string before = Log();
    ASSERT_EQ(load(textMap("_area0", surfaces)), 1);
    EXPECT_EQ(linesWith(notFound), 2);
    EXPECT_TRUE(Logged("Couldn't load the texture " + dir +
                       "textures/m0_d.tga because it "
                       "hasn't been found. (120 in all: "));
    EXPECT_EQ(Log().find("Loading texture", before.size()), std::string::npos);

    // Through the export, the same: one line for the three files of a new material.
    EXPECT_EQ(D3_FindMaterial("textures/lone", dir.c_str()), 40);
    EXPECT_EQ(linesWith(notFound), 3);
    EXPECT_TRUE(Logged("textures/lone_d.tga because it hasn't been found. (3 in all: "));
}

// Broken pictures a map names are told in one line, with their count, however many there are;
// the texture table's own line when there is one.
TEST_F(TextMaps, BrokenPicturesAreToldInOneLine) {
    REQUIRE_DEVICE();
    const std::string dir = directory();
    const std::string invalid = "because the file is invalid.";
    const std::vector<MapSurface> surfaces = numberedMaterials("textures/m", 40, [&](int i) {
        const std::string broken = "textures/broken" + std::to_string(i) + ".tga";
        folder.write(broken, "not a picture");
        return " diffusemap " + broken + "\n bumpmap good.tga\n specularmap missing.tga\n";
    });
    writePicture("good.tga", 0xFF808080u);
    ASSERT_EQ(load(textMap("_area0", surfaces)), 1);
    EXPECT_EQ(linesWith(invalid), 1);
    EXPECT_TRUE(Logged("| TEXTURE FACTORY 2 : TextureFactory_LoadTexture : Couldn't load the "
                       "texture " +
                       dir + "textures/broken0.tga " + invalid + " (40 in all: "))
        << Log();
    EXPECT_EQ(linesWith("hasn't been found"), 1);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(material(i).DiffuseTexture, 0);
        EXPECT_NE(qx::UsedTexture(material(i).BumpTexture), nullptr);
    }

    // A new material through the export: its one broken picture told by the table's line.
    folder.write("textures/lone_d.tga", "BM broken");
    writePicture("textures/lone_local.tga", 0xFF808080u);
    EXPECT_EQ(D3_FindMaterial("textures/lone", dir.c_str()), 40);
    EXPECT_EQ(linesWith(invalid), 2);
    EXPECT_TRUE(Logged("| TEXTURE FACTORY 2 : TextureFactory_LoadTexture : Couldn't load the "
                       "texture " +
                       dir + "textures/lone_d.tga " + invalid + "\n"));
    EXPECT_TRUE(Logged("| TEXTURE FACTORY 2 : TextureFactory_LoadTexture : Couldn't load the "
                       "texture " +
                       dir + "textures/lone_s.tga because it hasn't been found.\n"));
}

// Pictures that find no memory (a few kilobytes of file each that take megabytes to read, in
// little address space) are left out and told in one line, never as missing or broken; the map
// loads with the others.
TEST_F(TextMaps, PicturesMemoryRunsOutForAreToldInOneLine) {
    REQUIRE_DEVICE();
    constexpr int kPictures = 60;
    const std::vector<MapSurface> surfaces = numberedMaterials("m", kPictures, [&](int i) {
        const std::string big = "textures/big" + std::to_string(i) + ".bmp";
        folder.write(big, runLengthBmp(1024));
        return " diffusemap " + big + "\n bumpmap none.tga\n specularmap none.tga\n";
    });
    folder.write("area.proc", textMap("_area0", surfaces));
    int32_t loaded = 0;
    {
        torvane::test::AddressSpaceCap cap(size_t(32) << 20);
        loaded = D3_Load((folder / "area.proc").string().c_str(), directory().c_str());
    }
    ASSERT_EQ(loaded, 1) << Log();
    int left = 0;
    for (int i = 0; i < kPictures; ++i) {
        const int32_t id = material(i).DiffuseTexture;
        left += id == 0;
        if (id) {
            ASSERT_NE(qx::UsedTexture(id), nullptr) << i;
            EXPECT_NE(qx::UsedTexture(id)->Texture, nullptr) << i;
        }
    }
    ASSERT_GT(left, 1) << "the cap leaves room for all";
    ASSERT_LT(left, kPictures) << "the cap leaves room for none";
    EXPECT_EQ(linesWith("out of memory"), 1) << Log();
    EXPECT_TRUE(Logged(": out of memory (" + std::to_string(left) + " in all: ")) << Log();
    EXPECT_TRUE(Logged("none.tga because it hasn't been found.\n")) << Log(); // one name
    EXPECT_FALSE(Logged("invalid")) << Log();
}

// Each allocation of a map load made to fail in turn. A load that answers 1 holds the map whole,
// with every material and the textures there was memory for; a picture memory ran out for is
// told as such, never as missing or broken, also one the texture table holds whose file is gone.
// A load that stops leaves no part of the map, the material texts are added all or none, and
// every material name known stands for its own material.
TEST_F(TextMaps, ALoadThatRunsOutOfMemoryTellsNoPictureMissing) {
    REQUIRE_DEVICE();
    writeMaterialsAndPictures();
    const std::string dir = directory();
    folder.write("materials/c.mtr", "lost {\n diffusemap textures/gone1.tga\n bumpmap "
                                    "textures/gone2.tga\n specularmap textures/gone1.tga\n}");
    for (const std::string gone : {"textures/gone1.tga", "textures/gone2.tga"}) {
        writePicture(gone, 0xFF808080u);
        const std::string path = dir + gone;
        ASSERT_GE(TextureFactory_LoadTextureFromFile(path.c_str(), path.c_str(), -1, -1, 0, 0, 0),
                  1);
        std::filesystem::remove(folder / gone);
    }
    folder.write("area.proc", textMap("_area0", {square("a"), square("textures/b")}) +
                                  textMap("_area1", {square("lost")}));
    const std::string map = (folder / "area.proc").string();
    int leftOut = 0;
    for (int64_t nth = 1;; ++nth) {
        const FailingRun run = failingRun(nth, [&] { return D3_Load(map.c_str(), dir.c_str()); });
        EXPECT_EQ(run.Lines.find("hasn't been found"), std::string::npos) << nth << run.Lines;
        EXPECT_EQ(run.Lines.find("invalid"), std::string::npos) << nth << run.Lines;
        expectMaterialNamesWhole(nth);
        const size_t texts = qx::TheTextMaps.MaterialFiles.size();
        EXPECT_TRUE(texts == 0 || texts == 2) << nth << ": " << texts;
        const auto& materials = qx::TheTextMaps.Materials;
        if (run.Result != 1) {
            EXPECT_TRUE(qx::TheTextMaps.Models.empty()) << nth;
        } else {
            ASSERT_EQ(qx::TheTextMaps.Models.size(), 2u) << nth;
            EXPECT_EQ(qx::TheTextMaps.Models[0].Surfaces.size(), 2u) << nth;
            ASSERT_EQ(materials.size(), 3u) << nth;
            for (const qx::D3_Material& m : materials)
                for (int32_t id : {m.DiffuseTexture, m.BumpTexture, m.SpecularTexture}) {
                    leftOut += id == 0;
                    if (id) {
                        ASSERT_NE(qx::UsedTexture(id), nullptr) << nth;
                        EXPECT_NE(qx::UsedTexture(id)->Texture, nullptr) << nth;
                    } else {
                        EXPECT_NE(run.Lines.find(": out of memory"), std::string::npos)
                            << nth << run.Lines;
                    }
                }
        }
        if (!run.Struck) {
            ASSERT_EQ(run.Result, 1);
            for (const qx::D3_Material& m : materials)
                EXPECT_TRUE(m.DiffuseTexture && m.BumpTexture && m.SpecularTexture);
            EXPECT_GT(nth, 100);
            break;
        }
    }
    EXPECT_GT(leftOut, 0);
}

// The same through the export: once the material's body has been read, memory running out while
// its maps are looked for leaves a map out, and only the material's own entry, made last, may
// still fail.
TEST_F(TextMaps, AMaterialIsMadeWithoutTheMapsMemoryRunsOutFor) {
    REQUIRE_DEVICE();
    writeMaterialsAndPictures();
    const qx::D3_MaterialFile text{folder.read("materials/a.mtr"), "a.mtr", 0};
    const std::string dir = directory();
    std::vector<int64_t> failedAfterAMaterial;
    int64_t firstMade = 0;
    for (int64_t nth = 1;; ++nth) {
        const FailingRun run = failingRun(nth, [&] {
            qx::TheTextMaps.MaterialFiles.push_back(text);
            return D3_FindMaterial("a", dir.c_str());
        });
        expectMaterialNamesWhole(nth);
        if (run.Result == 0 && firstMade == 0)
            firstMade = nth;
        else if (run.Result != 0 && firstMade != 0)
            failedAfterAMaterial.push_back(nth);
        if (!run.Struck) {
            ASSERT_EQ(run.Result, 0);
            ASSERT_GT(firstMade, 0);
            EXPECT_GT(nth - firstMade, 50) << "the maps' loads take more";
            for (int64_t failed : failedAfterAMaterial)
                EXPECT_GE(failed, nth - 3) << "of " << nth;
            break;
        }
    }
}

// A file read by several names is read once: each name gets its own record, as the texture
// table gives it, on the one picture. A path the table cannot hold is not loaded.
TEST_F(TextMaps, OneFileUnderManyNamesIsReadOnce) {
    REQUIRE_DEVICE();
    const std::string dir = directory();
    writePicture("textures/a.tga", 0xFFFF0000u);
    // A map name is cut to its field, a material's name is not: its default files may be deep.
    const std::string deep = "textures/" + std::string(200, 'd') + "/" + std::string(200, 'e') +
                             "/" + std::string(100, 'f');
    writePicture(deep + "_d.tga", 0xFF00FF00u);
    const char* spellings[] = {"textures/a.tga", "textures//a.tga", "./textures/a.tga",
                               "textures/./a.tga"};
    std::string bodies;
    std::vector<MapSurface> surfaces;
    for (size_t i = 0; i < std::size(spellings); ++i) {
        bodies += "m" + std::to_string(i) + " {\n diffusemap " + spellings[i] + "\n}\n";
        surfaces.push_back(square("m" + std::to_string(i)));
    }
    surfaces.push_back(square(deep));
    folder.write("materials/a.mtr", bodies);
    ASSERT_EQ(load(textMap("_area0", surfaces)), 1);

    IDirect3DTexture8* first = nullptr;
    ASSERT_GE(material(0).DiffuseTexture, 1);
    TextureFactory_GetDXTexture(material(0).DiffuseTexture, &first);
    for (size_t i = 0; i < std::size(spellings); ++i) {
        const int32_t id = material(int32_t(i)).DiffuseTexture;
        char name[512] = {};
        ASSERT_EQ(TextureFactory_GetTextureName(id, name), 1) << spellings[i];
        EXPECT_EQ(name, dir + spellings[i]);
        IDirect3DTexture8* texture = nullptr;
        TextureFactory_GetDXTexture(id, &texture);
        EXPECT_EQ(texture, first) << spellings[i];
        EXPECT_EQ(TextureFactory_GetTextureIDByName((dir + spellings[i]).c_str()), id);
    }
    EXPECT_EQ(material(4).DiffuseTexture, 0);

    // A texture the table holds stands for its name, also once its file is gone.
    const int32_t made = material(0).DiffuseTexture;
    std::filesystem::remove(folder / "textures/a.tga");
    qx::ReleaseTextMaps();
    ASSERT_EQ(load(textMap("_area0", surfaces)), 1);
    EXPECT_EQ(material(0).DiffuseTexture, made);
    EXPECT_FALSE(Logged("a.tga because it hasn't been found"));
    EXPECT_TRUE(Logged("D3 MAP : D3_Load : a texture path too long for the texture table, not "
                       "loaded => " +
                       dir + "textures/ddd")); // the line is cut
}

TEST_F(TextMaps, BrokenOrTruncatedMapsAreRefusedWhole) {
    folder.write("materials/a.mtr", kMaterials);
    const std::string good = textMap("_area0", {square("textures/wall")});
    struct Case {
        const char* What;
        std::string Text;
    };
    MapSurface outside = square("textures/wall");
    outside.Indices[4] = 4;
    MapSurface ragged = square("textures/wall");
    ragged.Indices.pop_back();
    const std::vector<Case> cases = {
        {"index past the vertices", textMap("_a", {outside})},
        {"index count not in threes", textMap("_a", {ragged})},
        {"unterminated model name", "model { \"_area0 1 { \"x\" 0 0 }"},
        {"unterminated material name", "model { \"_a\" 1 { \"textures/wall 3 3 ( 0 0 0 0 0 0 0 1"},
        {"more surfaces than written", "model { \"_a\" 3 { \"m\" 0 0 }"},
        {"surface count beyond the text", "model { \"_a\" 4000000000 {"},
        {"vertex count beyond the text", "model { \"_a\" 1 { \"m\" 70000 3 ( 0 0 0 0 0 0 0 1 )"},
        {"negative vertex count", "model { \"_a\" 1 { \"m\" -3 3 ( 0 0 0 0 0 0 0 1 )"},
        {"letters in a vertex", "model { \"_a\" 1 { \"m\" 1 0 ( 0 0 x 0 0 0 0 1 ) }"},
        {"truncated in the vertices", good.substr(0, good.find("( 1 1"))},
        {"truncated in the indices", good.substr(0, good.find("0 2 3"))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.Text), 0) << c.What;
        EXPECT_TRUE(qx::TheTextMaps.Models.empty()) << c.What;
        EXPECT_TRUE(qx::TheTextMaps.Materials.empty()) << c.What;
    }
    EXPECT_TRUE(Logged("D3 MAP : D3_Load : the map is refused, an index outside its surface's "
                       "vertices"));
    EXPECT_EQ(D3_Load((folder / "missing.proc").string().c_str(), directory().c_str()), 0);
    EXPECT_TRUE(Logged("D3 MAP : D3_Load : can't open the map"));
    EXPECT_EQ(D3_Load(nullptr, nullptr), 0);

    // Every cut of a good map is either a map of fewer models or refused, never a crash.
    for (size_t cut = 0; cut < good.size(); ++cut)
        load(good.substr(0, cut));
    EXPECT_EQ(load(""), 1); // an empty map holds no models
}

TEST_F(TextMaps, TangentFramesFollowTheTextureDirections) {
    struct Case {
        const char* What;
        float NZ;          // the given normal's z
        float SAlongX;     // s grows along x (1) or against it (-1); t always along y
        bool Degenerate;   // every corner at the same texture point
        D3DXVECTOR3 Tangent, Binormal, Cross;
    };
    const Case cases[] = {
        {"plain", 2, 1, false, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"mirrored s", 1, -1, false, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"normal facing away", -1, 1, false, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"degenerate texture", 1, 1, true, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<D3_Vertex> v = {{0, 0, 0, 0, 0, c.NZ, 0, 0},
                                    {2, 0, 0, 0, 0, c.NZ, 2 * c.SAlongX, 0},
                                    {0, 2, 0, 0, 0, c.NZ, 0, 2}};
        if (c.Degenerate)
            for (D3_Vertex& corner : v)
                corner.S = corner.T = 0.5f;
        const uint16_t indices[3] = {0, 1, 2};
        D3_BumpVertex b[3];
        ASSERT_EQ(D3_PrecomputeBumpInfo(v.data(), indices, b, 3, 3), 1) << c.What;
        for (const D3_BumpVertex& corner : b) {
            EXPECT_NEAR(corner.TX, c.Tangent.x, 1e-5f) << c.What;
            EXPECT_NEAR(corner.BY, c.Binormal.y, 1e-5f) << c.What;
            EXPECT_NEAR(corner.CZ, c.Cross.z, 1e-5f) << c.What;
            EXPECT_NEAR(corner.NZ, c.NZ > 0 ? 1 : -1, 1e-5f) << c.What; // normalised
        }
    }
    D3_Vertex corners[2] = {};
    D3_BumpVertex out[2];
    const uint16_t outside[3] = {0, 1, 2};
    EXPECT_EQ(D3_PrecomputeBumpInfo(corners, outside, out, 2, 3), 0);
    EXPECT_TRUE(Logged("D3 MAP : D3_PrecomputeBumpInfo : the indices don't fit the 2 vertices"));
}

TEST_F(TextMaps, RenderAllDrawsVisibleSurfacesWithTheirDiffuseTexture) {
    REQUIRE_DEVICE();
    writePicture("textures/red_d.tga", 0xFFFF0000u);
    ASSERT_EQ(load(textMap("_area0", {square("textures/red", 0.5f)})), 1);
    const qx::D3_Material& red = material(0);
    EXPECT_GE(red.DiffuseTexture, 1);
    EXPECT_EQ(red.BumpTexture, 0); // missing files give no texture

    IDirect3DDevice8* device = qx::CurrentDevice();
    const auto draw = [&] {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        Viewport_SetBackground(0, 0xFF0000FFu);
        EXPECT_EQ(Viewport_Clear(0, 0), 1);
        for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            device->SetTransform(t, &identity);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetVertexShader(kD3VertexFvf);
        EXPECT_EQ(D3_RenderAll(), 1);
        Viewport_Present(0, HWND(0xFFFFFFFF));
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_TRUE(d3d8gl::GetLastFrame(window, pixels, width, height));
        return pixels.empty() ? 0u : pixels[size_t(height / 2) * size_t(width) + size_t(width / 2)];
    };
    uint32_t centre = draw();
    EXPECT_GT((centre >> 16) & 0xFF, 200u);
    EXPECT_LT(centre & 0xFF, 40u);

    qx::FrustumPlanes[0] = D3DXPLANE(1, 0, 0, -100); // everything lies far behind this plane
    centre = draw();
    qx::FrustumPlanes[0] = D3DXPLANE(0, 0, 0, 0);
    EXPECT_GT(centre & 0xFF, 200u); // only the background
}

TEST_F(TextMaps, ReleaseAllFreesTheLists) {
    ASSERT_EQ(load(textMap("_area0", {square("textures/wall")})), 1);
    EXPECT_FALSE(qx::TheTextMaps.Materials.empty());
    ReleaseAll();
    EXPECT_TRUE(qx::TheTextMaps.Models.empty());
    EXPECT_TRUE(qx::TheTextMaps.Materials.empty());
    EXPECT_TRUE(qx::TheTextMaps.MaterialFiles.empty());
}

} // namespace
