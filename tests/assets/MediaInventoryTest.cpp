// The 3D media as the build writes them, run into a fresh folder: every file the
// game asks for, read back and checked against the board it is drawn on.

#include "BoardGeometry.h"
#include "D3DXMath.h"
#include "GeneratedMedia.h"
#include "Image.h"
#include "MediaPaths.h"
#include "TempProgramFolder.h"
#include "XFile.h"
#include "XText.h"
#include "resources/PcxReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using V = D3DXVECTOR3;
using torvane::test::readX;
using torvane::test::XMaterial;
using torvane::test::XModel;
constexpr float HalfPi = std::numbers::pi_v<float> / 2;

// ---- world boxes ----

struct Box {
    float x0, y0, z0, x1, y1, z1;
    // The slack shrinks the boxes, so neighbours that only share an edge do not overlap: with 0 to
    // 10 beside 10 to 20, the test 10 < 10 - 0.01 fails.
    bool overlapsXZ(const Box& o, float slack = 0.01f) const {
        return x0 < o.x1 - slack && o.x0 < x1 - slack && z0 < o.z1 - slack && o.z0 < z1 - slack;
    }
    // Here the slack widens the box instead, so a point exactly on an edge, or a rounding error
    // outside it, still counts as inside.
    bool containsXZ(float x, float z, float slack = 0.01f) const {
        return x >= x0 - slack && x <= x1 + slack && z >= z0 - slack && z <= z1 + slack;
    }
};

// D3DX multiplies row vectors from the left, so the product scales first, then turns about the
// origin and moves last. In another order the position would be scaled or turned as well.
D3DXMATRIX world(V scale, float turn, V position) {
    D3DXMATRIX s, r, t;
    D3DXMatrixScaling(&s, scale.x, scale.y, scale.z);
    D3DXMatrixRotationYawPitchRoll(&r, turn, 0, 0);
    D3DXMatrixTranslation(&t, position.x, position.y, position.z);
    return s * r * t;
}

V transformed(const V& p, const D3DXMATRIX& m) {
    V out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

// Starts inside out, so the first point sets all six sides. An empty list returns that inverted
// box, which overlaps nothing and contains no point.
Box boundsOf(const std::vector<V>& points) {
    Box b{1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    for (const V& p : points)
        b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::min(b.z0, p.z),
             std::max(b.x1, p.x), std::max(b.y1, p.y), std::max(b.z1, p.z)};
    return b;
}

// Each triangle's box in the world; the road files are axis-aligned rectangles, so a
// triangle's box is its rectangle.
std::vector<Box> triangleBoxes(const XModel& model, const D3DXMATRIX& m) {
    std::vector<Box> boxes;
    for (const auto& f : model.faces)
        boxes.push_back(
            boundsOf({transformed(model.positions[f[0]], m), transformed(model.positions[f[1]], m),
                      transformed(model.positions[f[2]], m)}));
    return boxes;
}

// Keeps level surfaces that have an area in x and z. Upright faces such as walls, and slivers with
// almost no width, are left out.
bool flatBox(const Box& b) {
    return b.y1 - b.y0 < 0.01f && b.x1 - b.x0 > 0.01f && b.z1 - b.z0 > 0.01f;
}

// Maps are numbered from 1 in these tests, so map n has its name at index n - 1.
const std::vector<std::string> mapNames = torvane::media::MapNames();

using Media = torvane::test::GeneratedMedia;
using torvane::test::runMediaGenerator;

// ---- the files the view asks for, with the scales it draws them at ----

struct Drawn {
    std::string file; // below objekte/gebaeude
    std::vector<V> scales;
    // Selects the lots a model is tried on. Headquarters have no numbered lot and are measured
    // about their own origin.
    enum Where { Land, Water, DoubleLot, Headquarters } where;
    // The highest number of triangles the model may have.
    size_t triangleBudget;
};

const V Small{0.21f, 0.115f, 0.21f}, WideHouse{0.44f, 0.21f, 0.44f}, BankScale{0.44f, 0.17f, 0.44f},
    Flat{0.44f, 0.22f, 0.44f}, Tall{0.44f, 0.44f, 0.44f}, PresetPowerPlant{0.46f, 0.4f, 0.44f},
    PowerPlant{0.45f, 0.3f, 0.45f};

// The view's own names for every kind, level and variant, with the scales it draws
// each at (build, upgrade, refresh); the docks and helipad also under the short names
// that building and upgrading ask for.
std::vector<Drawn> buildingFiles() {
    using namespace torvane::media;
    struct Kind {
        int typ;
        // A kind drawn at several scales lists them together, and the fit test goes through them
        // one by one. Type 4, for instance, must fit both flat and tall.
        std::vector<V> scales;
        Drawn::Where where;
        const char* shortName;
    };
    const Kind kinds[] = {{2, {BankScale}, Drawn::Land, nullptr},
                          {3, {Flat}, Drawn::Land, nullptr},
                          {4, {Flat, Tall}, Drawn::Land, nullptr},
                          {5, {Small}, Drawn::Land, nullptr},
                          {6, {Small}, Drawn::Land, nullptr},
                          {7, {Small}, Drawn::Land, nullptr},
                          {8, {Small}, Drawn::Land, nullptr},
                          {9, {Small}, Drawn::Water, nullptr},
                          {10, {Small}, Drawn::Water, nullptr},
                          {11, {Small}, Drawn::Water, "dock"},
                          {12, {Small}, Drawn::Water, "heli"},
                          {kPowerPlant, {PresetPowerPlant, PowerPlant}, Drawn::DoubleLot, nullptr}};
    // The media functions return a path with folders, while Drawn holds just the file name below
    // gebaeude.
    auto name = [](const std::string& path) { return fs::path(path).filename().string(); };
    std::vector<Drawn> files;
    for (int level = 1; level <= 3; ++level) {
        // Of the four house variants, the first uses the wide scale from level 2 on. Variant 1 at
        // level 1 and variants 2 to 4 at all three levels are drawn small.
        for (int v = 1; v <= 4; ++v)
            files.push_back({name(BuildingModel(kHouse, level, v)),
                             {v == 1 && level >= 2 ? WideHouse : Small},
                             Drawn::Land,
                             400});
        for (const Kind& k : kinds) {
            files.push_back({name(BuildingModel(k.typ, level)), k.scales, k.where, 400});
            if (k.shortName)
                files.push_back({std::string(k.shortName) + "_stufe" + std::to_string(level) + ".x",
                                 k.scales, k.where, 400});
        }
    }
    for (int stage = 0; stage <= 4; ++stage)
        files.push_back({name(HeadquartersModel(stage)), {Small}, Drawn::Headquarters, 1200});
    // std::unique drops only neighbours that are equal, so the list must be sorted by the same
    // name first. One entry, with its scales, stays for a file that was listed twice.
    std::sort(files.begin(), files.end(),
              [](const Drawn& a, const Drawn& b) { return a.file < b.file; });
    files.erase(std::unique(files.begin(), files.end(),
                            [](const Drawn& a, const Drawn& b) { return a.file == b.file; }),
                files.end());
    return files;
}

// A name the view builds (from the program folder) as a path below objekte.
fs::path inObjekte(const std::string& path) {
    // Works on the text of the path alone and touches no disk: "objekte/a/b.x" becomes "a/b.x".
    return fs::path(path).lexically_relative("objekte");
}

struct Placed {
    std::string file;
    D3DXMATRIX transform;
};

// The scenery as the view draws it (Glass City's roads sink to 4, under its glass).
std::vector<Placed> scenery(int map) {
    const std::string folder =
        inObjekte(torvane::media::MapFolder(mapNames[map - 1])).string() + "/";
    const float roadY = map == 4 ? 4.0f : 5.0f;
    const V half{0.5f, 0.5f, 0.5f};
    // A half-board file is listed twice, with opposite quarter turns, which gives two halves that
    // are point-symmetric about the middle. A vertex at x 10, z 20 is halved to 5, 10 and lands at
    // 10, -5 in one copy and at -10, 5 in the other. The ustrassen copies are then also moved 35
    // units outwards in x.
    std::vector<Placed> placed{{folder + "terrain.x", world(half, HalfPi, {0, 4.8f, 0})},
                               {folder + "strassen.x", world(half, HalfPi, {0, roadY, 0})},
                               {folder + "strassen.x", world(half, -HalfPi, {0, roadY, 0})},
                               {folder + "asphalt.x", world(half, HalfPi, {0, roadY, 0})},
                               {folder + "asphalt.x", world(half, -HalfPi, {0, roadY, 0})},
                               {folder + "ustrassen.x", world(half, HalfPi, {35, -3, 0})},
                               {folder + "ustrassen.x", world(half, -HalfPi, {-35, -3, 0})}};
    if (map == 4) {
        placed.push_back({folder + "dekoterrain.x", world(half, HalfPi, {0, 4.8f, 0})});
        placed.push_back({folder + "dekoterrain2.x", world(half, -HalfPi, {0, 4.8f, 0})});
    }
    return placed;
}

std::vector<Box> worldBoxes(const XModel& model, const D3DXMATRIX& m) {
    return triangleBoxes(model, m);
}

// The extension picks the decoder: .pcx goes to the PCX reader and anything else is taken as BMP.
// A file that cannot be read counts as no picture.
bool isPicture(const fs::path& path) {
    d3dx::Bytes bytes;
    d3dx::Image image;
    if (!d3dx::readFileBytes(path.string(), bytes))
        return false;
    if (path.extension() == ".pcx")
        return qx::DecodePcx(bytes, image);
    return d3dx::decodeBmp(bytes, image);
}

// Decodes as BMP whatever the extension, which suits the .dat pictures. The results of reading and
// decoding are not passed on, so callers check the size or empty() before they look at pixels.
d3dx::Image picture(const fs::path& path) {
    d3dx::Bytes bytes;
    d3dx::Image image;
    d3dx::readFileBytes(path.string(), bytes);
    d3dx::decodeBmp(bytes, image);
    return image;
}

// A power of two has a single bit set, which n - 1 clears: 256 & 255 is 0, but 96 & 95 is 64. Zero
// has no bit set and is ruled out first.
bool powerOfTwo(uint32_t n) {
    return n && !(n & (n - 1));
}

// ---- tests ----

TEST_F(Media, EveryFileTheGameAsksForExists) {
    using namespace torvane::media;
    std::vector<fs::path> expected;
    for (const std::string& file : AllMediaFiles())
        if (file != ShaderFile()) // the engine core's own file, not media
            expected.push_back(folder->path() / file);
    // These map.dat files are added by hand, beside what AllMediaFiles() lists.
    for (const std::string& map : MapNames()) // the minimap and the lobby preview
        expected.push_back(folder->path() / MapFolder(map) / "map.dat");
    for (const Drawn& d : buildingFiles())
        expected.push_back(objekte() / "gebaeude" / d.file);
    for (const fs::path& file : expected)
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
}

TEST_F(Media, ModelsParseNameTheirTexturesAndKeepTheirBudgets) {
    // The number beside a name is its triangle limit. The building files bring their own limits,
    // and the level meshes get 6000 apiece here before their sum is checked per map further down.
    std::vector<std::pair<fs::path, size_t>> models{
        {"kreuz.x", 12}, {"marker.x", 12}, {"firmava1.x", 100}, {"firmava2.x", 100}};
    for (const Drawn& d : buildingFiles())
        models.push_back({fs::path("gebaeude") / d.file, d.triangleBudget});
    for (int map = 1; map <= 4; ++map)
        for (const std::string& file : torvane::media::LevelFiles(map))
            if (file.ends_with(".x"))
                models.push_back({inObjekte(file), 6000});
    // Lives across all models, so that a texture name used by two of them can be compared.
    std::map<std::string, fs::path> textureFiles;
    for (const auto& [file, budget] : models) {
        SCOPED_TRACE(file.string());
        // The game's own reader takes it: one Mesh at the top.
        xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
        std::string error;
        const auto read = xfile::File::ReadFile((objekte() / file).string(), templates, &error);
        // Stops the test on failure, because the lines below dereference the result.
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(read->Objects().size(), 1u);
        EXPECT_EQ(read->Objects()[0]->GetTypeName(), "Mesh");
        const XModel m = model(file);
        ASSERT_FALSE(m.faces.empty());
        EXPECT_LE(m.faces.size(), budget);
        for (const XMaterial& material : m.materials) {
            // Entities always blend: opaque colours, and a glow against the unlit side.
            EXPECT_EQ(material.diffuse[3], 1.0f);
            // The glow is a quarter of the diffuse colour in each channel: a diffuse of 0.8 needs
            // an emissive value between 0.19 and 0.21.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(material.emissive[c], material.diffuse[c] * 0.25f, 0.01f);
            if (material.texture.empty())
                continue;
            // A texture name is resolved beside the model that uses it, not from objekte itself.
            const fs::path texture = objekte() / file.parent_path() / material.texture;
            EXPECT_TRUE(isPicture(texture)) << texture;
            // The loader names a texture by its file name: one name, one file.
            auto [it, fresh] = textureFiles.emplace(material.texture, texture);
            // When the name is already known, emplace leaves the old entry and fresh is false. The
            // stored path must then be the same one; two folders that each hold their own file of
            // that name fail here.
            EXPECT_TRUE(fresh || it->second == texture) << material.texture;
            d3dx::Image image;
            d3dx::Bytes bytes;
            d3dx::readFileBytes(texture.string(), bytes);
            // The picture is decoded again for its size. One that does not decode has already
            // failed isPicture above, so its size is not judged as well.
            if (texture.extension() == ".pcx" ? qx::DecodePcx(bytes, image)
                                              : d3dx::decodeBmp(bytes, image)) {
                EXPECT_TRUE(powerOfTwo(image.width) && powerOfTwo(image.height)) << texture;
                EXPECT_LE(image.width, file.parent_path() == "gebaeude" ? 256u : 512u);
            }
        }
    }
    // Makes sure that the PCX branch above was really taken for at least one texture.
    EXPECT_TRUE(std::any_of(textureFiles.begin(), textureFiles.end(),
                            [](const auto& t) { return t.second.extension() == ".pcx"; }));
    // The view puts one texture or one material on all groups of these.
    for (const char* file : {"kreuz.x", "marker.x", "firmava1.x", "firmava2.x"})
        EXPECT_EQ(model(file).materials.size(), 1u) << file;
    // A map's level meshes together.
    for (int map = 1; map <= 4; ++map) {
        // The sum runs over placements, not files, so a half-board mesh of 500 triangles counts as
        // 1000.
        size_t total = 0;
        for (const Placed& p : scenery(map))
            total += model(p.file).faces.size();
        EXPECT_LE(total, 6000u) << mapNames[map - 1];
    }
}

// The roads of a map in the world, both copies of each half-board file.
std::vector<Box> roadsOf(const std::function<XModel(const fs::path&)>& load, int map,
                         const std::string& name) {
    // The loader is a parameter, so this free function needs no access to the fixture. The name is
    // compared with the end of the path, and the boxes of all matching placements are joined into
    // one list.
    std::vector<Box> boxes;
    for (const Placed& p : scenery(map))
        if (p.file.ends_with(name)) {
            auto b = worldBoxes(load(p.file), p.transform);
            boxes.insert(boxes.end(), b.begin(), b.end());
        }
    return boxes;
}

// The field is the box around the crossroads at the lot's corners. Its x and z sides are the
// limits for a building; y is set to 0 and carries no meaning.
Box lotField(uint8_t lot) {
    std::vector<V> corners;
    for (uint8_t k : torvane::GetBauplatzKreuzungen(lot)) {
        const auto p = torvane::GetKreuzungPosition(k);
        corners.push_back({p.x, 0, p.z});
    }
    return boundsOf(corners);
}

TEST_F(Media, BuildingsFitTheirLotsAtEveryScaleTheyAreDrawnAt) {
    // The roads of map 1 stand for all maps here, since the lots come from one board. The meshes
    // are loaded once, before the loop over the buildings.
    const std::vector<Box> landRoads =
        roadsOf([](const fs::path& f) { return model(f); }, 1, "strassen.x");
    const std::vector<Box> bridges =
        roadsOf([](const fs::path& f) { return model(f); }, 1, "ustrassen.x");
    for (const Drawn& d : buildingFiles()) {
        const XModel m = model(fs::path("gebaeude") / d.file);
        for (const V& scale : d.scales) {
            SCOPED_TRACE(d.file + " at scale " + std::to_string(scale.x) + "," +
                         std::to_string(scale.y));
            // The model is scaled about its own origin and not turned. The box is then moved to
            // the lots below, which saves transforming the vertices again for each of them.
            const Box box = boundsOf([&] {
                std::vector<V> p;
                for (const V& v : m.positions)
                    p.push_back({v.x * scale.x, v.y * scale.y, v.z * scale.z});
                return p;
            }());
            EXPECT_NEAR(box.y0, 0.0f, 0.01f) << "base at the lot's height";
            if (d.where == Drawn::Headquarters) {
                // No side may reach further than 12 units from the origin. The negated minimum
                // sides turn all four into distances, so one maximum covers them.
                EXPECT_LE(std::max({-box.x0, box.x1, -box.z0, box.z1}), 12.0f);
                continue;
            }
            std::vector<int> lots;
            for (int lot = 1; lot <= 92; ++lot) {
                // Lots 1, 10, 59 and 68 are the double ones. They are kept apart from the other
                // land lots up to 76, and the water lots run from 77 to 92.
                const bool doubleLot = lot == 1 || lot == 10 || lot == 59 || lot == 68;
                if ((d.where == Drawn::DoubleLot && doubleLot) ||
                    (d.where == Drawn::Land && lot <= 76 && !doubleLot) ||
                    (d.where == Drawn::Water && lot > 76))
                    lots.push_back(lot);
            }
            for (int lot : lots) {
                const auto p = torvane::GetBauplatzPosition(uint8_t(lot));
                const Box placed{box.x0 + p.x, box.y0, box.z0 + p.z,
                                 box.x1 + p.x, box.y1, box.z1 + p.z};
                const Box field = lotField(uint8_t(lot));
                // The building may touch the border of its field but not cross it; this comparison
                // has no slack.
                EXPECT_TRUE(placed.x0 >= field.x0 && placed.x1 <= field.x1 &&
                            placed.z0 >= field.z0 && placed.z1 <= field.z1)
                    << "lot " << lot;
                const auto& roads = lot > 76 ? bridges : landRoads;
                // A building may stand right up against a road, thanks to the slack in overlapsXZ.
                // The first real overlap ends the test, so one oversized model does not report a
                // failure for many roads and lots.
                for (const Box& road : roads)
                    ASSERT_FALSE(placed.overlapsXZ(road))
                        << "lot " << lot << " road at " << road.x0 << "," << road.z0 << " "
                        << road.x1 << "," << road.z1;
            }
        }
    }
}

TEST_F(Media, GroundRoadsAndBasinsFollowTheBoard) {
    for (int map = 1; map <= 4; ++map) {
        SCOPED_TRACE(mapNames[map - 1]);
        auto load = [](const fs::path& f) { return model(f); };
        std::vector<Box> ground;
        // The slash in the name keeps dekoterrain.x out. The filter then drops the upright sides,
        // whose boxes would otherwise count as ground along their edges.
        for (const Box& b : roadsOf(load, map, "/terrain.x"))
            if (flatBox(b))
                ground.push_back(b);
        // A point is covered as soon as one triangle's box holds it, edges included.
        auto covered = [](const std::vector<Box>& boxes, float x, float z) {
            return std::any_of(boxes.begin(), boxes.end(),
                               [&](const Box& b) { return b.containsXZ(x, z); });
        };
        for (int lot = 1; lot <= 92; ++lot) {
            const Box f = lotField(uint8_t(lot));
            const float cx = (f.x0 + f.x1) / 2, cz = (f.z0 + f.z1) / 2;
            // Checks both ways: a land lot must have ground under its centre, and a water lot must
            // have none. Ground that spreads over a basin fails as surely as a hole in the land.
            EXPECT_EQ(covered(ground, cx, cz), lot <= 76) << "lot " << lot;
            if (lot <= 76) {
                for (float x : {f.x0, f.x1})
                    for (float z : {f.z0, f.z1})
                        EXPECT_TRUE(covered(ground, x, z)) << "lot " << lot;
            }
        }
        // Crossroads 1 to 95 lie on land and 96 to 131 over the water, where no ground may be
        // found.
        for (int k = 1; k <= 131; ++k) {
            const auto p = torvane::GetKreuzungPosition(uint8_t(k));
            EXPECT_EQ(covered(ground, p.x, p.z), k <= 95) << "crossroads " << k;
        }
        // The headquarters and their boards stand on the ground.
        for (float x : {-311.0f, -289.0f, 289.0f, 311.0f})
            for (float z : {-291.0f, -262.0f, 262.0f, 291.0f})
                EXPECT_TRUE(covered(ground, x, z)) << "headquarters corner " << x << "," << z;
        // Roads under every link, on land and over the water.
        const auto roads = roadsOf(load, map, "strassen.x");
        const auto bridges = roadsOf(load, map, "ustrassen.x");
        // Looking towards greater x and smaller z is enough, as the other two directions would
        // meet the same links from their far ends. A neighbour of 0 means that there is none on
        // that side.
        for (int k = 1; k <= 131; ++k)
            for (uint8_t n :
                 {torvane::GetKreuzungXPlus(uint8_t(k)), torvane::GetKreuzungZMinus(uint8_t(k))}) {
                if (!n)
                    continue;
                const auto a = torvane::GetKreuzungPosition(uint8_t(k)),
                           b = torvane::GetKreuzungPosition(n);
                // A link counts as land only if both ends do. One from crossroads 90 to 100 would
                // be looked for among the bridges, at the point halfway between the two.
                const bool land = k <= 95 && n <= 95;
                EXPECT_TRUE(covered(land ? roads : bridges, (a.x + b.x) / 2, (a.z + b.z) / 2))
                    << "link " << k << "-" << int(n);
            }
        // The two copies of each half-board file meet without overlap.
        for (const char* file : {"strassen.x", "asphalt.x", "ustrassen.x"}) {
            const XModel m = model(fs::path(mapNames[map - 1]) / file);
            const auto placed = scenery(map);
            std::vector<std::vector<Box>> copies;
            // The slash matters here: without it "strassen.x" would also match ustrassen.x and
            // there would be four copies, not two.
            for (const Placed& p : placed)
                if (p.file.ends_with(std::string("/") + file))
                    copies.push_back(worldBoxes(m, p.transform));
            ASSERT_EQ(copies.size(), 2u);
            for (const Box& a : copies[0])
                for (const Box& b : copies[1]) {
                    // Only level faces at the same height are compared. Upright sides and surfaces
                    // on different levels may share the same x and z without covering each other.
                    const bool sameLevel =
                        flatBox(a) && flatBox(b) && std::fabs(a.y0 - b.y0) < 0.01f;
                    ASSERT_FALSE(sameLevel && a.overlapsXZ(b))
                        << file << " at " << a.x0 << "," << a.z0;
                }
        }
    }
}

TEST_F(Media, PlayerBoardsFaceTheMiddle) {
    struct Board {
        const char* file;
        float turn;
        V position;
    };
    // Both files are placed twice, on opposite corners of the board, with turns half a circle
    // apart. One model must therefore face the middle from either side.
    const Board boards[] = {{"firmava1.x", -HalfPi, {300, 5, -273}},
                            {"firmava1.x", HalfPi, {-300, 5, 273}},
                            {"firmava2.x", std::numbers::pi_v<float>, {300, 5, 273}},
                            {"firmava2.x", 0, {-300, 5, -273}}};
    for (const Board& b : boards) {
        const XModel m = model(b.file);
        const D3DXMATRIX w = world({0.5f, 0.5f, 0.5f}, b.turn, b.position);
        // The face with the whole card on it (u and v spanning 0-1) looks towards the middle:
        // its triangles' normals (clockwise seen from the front) point at smaller |z|.
        bool found = false;
        for (const auto& f : m.faces) {
            const V p0 = transformed(m.positions[f[0]], w), p1 = transformed(m.positions[f[1]], w),
                    p2 = transformed(m.positions[f[2]], w);
            V n;
            const V e1 = p1 - p0, e2 = p2 - p0;
            // With clockwise corners the cross product points at the viewer. Corners (0,0,0),
            // (0,5,0) and (5,0,0) give edges whose product is (0,0,-25), towards someone looking
            // along +z.
            D3DXVec3Cross(&n, &e1, &e2);
            const Box box = boundsOf({p0, p1, p2});
            // Picks the large front and back faces: more than 4 units high and wide, with a normal
            // at least ten times stronger in z than in x. The narrow edges of the board are passed
            // over.
            if (box.y1 - box.y0 > 4 && std::fabs(n.z) > std::fabs(n.x) * 10 &&
                (box.x1 - box.x0) > 4) {
                // A board at z -273 needs a normal towards +z, and one at 273 a normal towards -z.
                // One such triangle is enough, since the back of the board faces the other way.
                if ((n.z > 0) == (b.position.z < 0))
                    found = true;
                // and it stands in front of the headquarters (7 units nearer the middle)
                EXPECT_LT(std::fabs(box.z0 + box.z1) / 2, 280 - 11) << b.file;
            }
        }
        EXPECT_TRUE(found) << b.file << " turned " << b.turn;
    }
}

// The in-game window's lot markers over the 168 x 168 minimap (its own pixels).
struct Marker {
    int lot;
    // The top left corner and the width in pixels of the minimap picture; the height is not
    // stored.
    float x, y, width;
};

std::vector<Marker> lotMarkers() {
    std::vector<Marker> markers;
    // These rows, like the columns below, are window coordinates. Taking off 828 and 479 gives
    // picture pixels: lot 1 at 872, 511 becomes 44, 32.
    const int rows[10] = {511, 521, 531, 541, 551, 563, 573, 583, 593, 603};
    struct Column {
        int first, last, x;
        bool eightRows;
    };
    const Column columns[] = {{1, 10, 872, false},  {11, 18, 882, true},  {19, 28, 892, false},
                              {29, 38, 902, false}, {39, 48, 914, false}, {49, 58, 924, false},
                              {59, 68, 934, false}, {69, 76, 944, true}};
    for (const Column& c : columns)
        for (int lot = c.first; lot <= c.last; ++lot) {
            // A column of eight lots starts one row lower and ends one row higher. Lot 11 gets row
            // 1 and lot 18 gets row 8, so rows 0 and 9 stay empty there.
            const int row = lot - c.first + (c.eightRows ? 1 : 0);
            // The wide markers fill those empty rows: columns are 10 pixels apart, so 19 pixels
            // reach across the neighbouring column as well.
            const bool wide = lot == 1 || lot == 10 || lot == 59 || lot == 68;
            markers.push_back({lot, float(c.x - 828), float(rows[row] - 479), wide ? 19.0f : 9.0f});
        }
    const int waterRows[6] = {532, 542, 552, 563, 573, 583};
    for (int i = 0; i < 6; ++i) {
        markers.push_back({77 + i, 843 - 828, float(waterRows[i] - 479), 9});
        markers.push_back({87 + i, 973 - 828, float(waterRows[i] - 479), 9});
    }
    // The inner water columns hold two lots each, level with the first and last of the outer six:
    // y is 53 for i = 0 and 104 for i = 1.
    for (int i = 0; i < 2; ++i) {
        markers.push_back({83 + i, 853 - 828, float(i ? 583 - 479 : 532 - 479), 9});
        markers.push_back({85 + i, 963 - 828, float(i ? 583 - 479 : 532 - 479), 9});
    }
    return markers;
}

TEST_F(Media, MapPicturesShowLotsWhereTheMinimapMarksThem) {
    for (const std::string& name : mapNames) {
        SCOPED_TRACE(name);
        const d3dx::Image map = picture(objekte() / name / "map.dat");
        ASSERT_EQ(map.width, 168u);
        ASSERT_EQ(map.height, 168u);
        auto at = [&](const Marker& m) {
            // Samples the middle of the marker, with the alpha byte masked off. Lot 2 starts at
            // 44, 42 and is read at 48, 46.
            return map.at(uint32_t(m.x + m.width / 2), uint32_t(m.y + 4.5f)) & 0xffffff;
        };
        const auto markers = lotMarkers();
        // Two markers give the reference colours for the rest: index 1 is lot 2, an ordinary land
        // lot, and the last one added is water lot 86. The order in lotMarkers() therefore
        // matters.
        const uint32_t lot = at(markers[1]), water = at(markers.back());
        const uint32_t avenue = map.at(84, 82) & 0xffffff;
        EXPECT_NE(lot, water);
        EXPECT_NE(avenue, lot);
        // Blue is the low byte of a pixel and red is bits 16 to 23.
        EXPECT_GT(water & 0xff, (water >> 16) & 0xff) << "water is blue";
        for (const Marker& m : markers)
            EXPECT_EQ(at(m), m.lot <= 76 ? lot : water) << "lot " << m.lot;
        // Between two lots of a column lies a road, not a lot.
        EXPECT_NE(map.at(uint32_t(markers[1].x + 4), uint32_t(markers[1].y + 9.5f)) & 0xffffff,
                  lot);
    }
}

TEST_F(Media, HeightMapIsLowOnTheRimAndHighInside) {
    const d3dx::Image heights = picture(objekte() / "heightmap.dat");
    ASSERT_FALSE(heights.empty());
    uint32_t rimMax = 0, insideMax = 0;
    for (uint32_t y = 0; y < heights.height; ++y)
        for (uint32_t x = 0; x < heights.width; ++x) {
            const uint32_t blue = heights.at(x, y) & 0xff;
            // Adding 1 to x and y, rather than taking 1 from the unsigned sizes, finds the last
            // column and row.
            const bool rim = x == 0 || y == 0 || x + 1 == heights.width || y + 1 == heights.height;
            (rim ? rimMax : insideMax) = std::max(rim ? rimMax : insideMax, blue);
        }
    // The whole rim has to stay low, as the maximum is taken over all of its pixels.
    EXPECT_LE(rimMax, 8u);
    // Inside, a single pixel of 120 or more is enough.
    EXPECT_GE(insideMax, 120u);
}

TEST_F(Media, CrossroadsTexturesCarryThePlayerColours) {
    // The index is the number in the file name, so kreuz1.bmp must be red at its centre. The rest
    // of the picture is not looked at.
    const uint32_t colours[5] = {0xc0c0c0, 0xff0000, 0x00ff00, 0x0000ff, 0xffff00};
    for (int i = 0; i <= 4; ++i) {
        const d3dx::Image image = picture(objekte() / ("kreuz" + std::to_string(i) + ".bmp"));
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image.at(image.width / 2, image.height / 2) & 0xffffff, colours[i]) << i;
    }
}

TEST_F(Media, TreesKeepTheirBlackKeyOutsideOnly) {
    for (const std::string& name : mapNames) {
        const d3dx::Image tree = picture(objekte() / name / "tree.bmp");
        ASSERT_FALSE(tree.empty()) << name;
        auto black = [&](uint32_t x, uint32_t y) { return (tree.at(x, y) & 0xffffff) == 0; };
        // Flood the black from the border (8 neighbours): every black pixel must be reached.
        std::vector<bool> reached(tree.pixels.size());
        // An explicit stack takes the place of recursion, whose depth could grow with the number
        // of black pixels.
        std::vector<std::pair<uint32_t, uint32_t>> todo;
        for (uint32_t i = 0; i < tree.width; ++i)
            for (uint32_t j : {0u, tree.height - 1})
                todo.push_back({i, j}), todo.push_back({j, i});
        size_t tree_pixels = 0;
        while (!todo.empty()) {
            auto [x, y] = todo.back();
            todo.pop_back();
            // The range checks come first because they guard the two lookups after them. A step
            // left from x = 0 wraps to a huge unsigned value and is dropped as too large. Skipping
            // reached pixels is what lets the loop end.
            if (x >= tree.width || y >= tree.height || reached[y * tree.width + x] || !black(x, y))
                continue;
            reached[y * tree.width + x] = true;
            // Diagonal steps count too, so black that touches the outside only at a corner still
            // belongs to it. The pixel itself is among the nine and is dropped as already reached.
            for (uint32_t nx : {x - 1, x, x + 1})
                for (uint32_t ny : {y - 1, y, y + 1})
                    todo.push_back({nx, ny});
        }
        for (uint32_t y = 0; y < tree.height; ++y)
            for (uint32_t x = 0; x < tree.width; ++x) {
                if (!black(x, y))
                    ++tree_pixels;
                EXPECT_TRUE(!black(x, y) || reached[y * tree.width + x])
                    << name << " " << x << "," << y;
            }
        // Guards against an empty picture: one that is all black would pass the flood check. At 64
        // x 64, more than 512 of the 4096 pixels must be something other than black.
        EXPECT_GT(tree_pixels, tree.pixels.size() / 8) << name;
    }
}

TEST_F(Media, TwoRunsWriteTheSameBytes) {
    torvane::test::TempProgramFolder second;
    // The fixture's folder holds the first run, so one more run into a second folder is enough to
    // compare.
    ASSERT_TRUE(runMediaGenerator(second.path()));
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(objekte())) {
        if (!entry.is_regular_file())
            continue;
        // Taken from the program folder, not from objekte, so the path can be appended to the
        // second folder as it is.
        const fs::path relative = fs::relative(entry.path(), folder->path());
        d3dx::Bytes a, b;
        ASSERT_TRUE(d3dx::readFileBytes(entry.path().string(), a));
        ASSERT_TRUE(d3dx::readFileBytes((second.path() / relative).string(), b)) << relative;
        EXPECT_TRUE(a == b) << relative;
        ++files;
    }
    // Proves that the walk found the media; a nearly empty folder would otherwise pass with hardly
    // anything compared.
    EXPECT_GT(files, 100u);
}

} // namespace
