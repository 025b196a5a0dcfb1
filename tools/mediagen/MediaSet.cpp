/*
 * Writes the complete set of models and textures below the objekte folder of the program.
 * writeMediaSet hands one Writer through the board, the buildings and then each map style; the
 * Writer encodes, creates folders and remembers whether anything failed. Models refer to textures
 * by file name only, so the names written here must match those in finishLook and in the scenery
 * meshes.
 */
#include "MediaSet.h"

#include "BoardModels.h"
#include "BuildingModels.h"
#include "Finishes.h"
#include "MapPicture.h"
#include "MapScenery.h"
#include "TextureArt.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

namespace torvane::mediagen {

namespace {

namespace fs = std::filesystem;
using V = D3DXVECTOR3;

// Scales along x, y and z at which the building models are drawn. Writer::model prepares each mesh
// for its scale, so a value changed only here makes the building appear in the wrong size.
const V Small{0.21f, 0.115f, 0.21f};
const V WideHouse{0.44f, 0.21f, 0.44f};
const V BankScale{0.44f, 0.17f, 0.44f};
const V Flat{0.44f, 0.22f, 0.44f};
const V PresetPowerPlant{0.46f, 0.4f, 0.44f};
const V PowerPlant{0.45f, 0.3f, 0.45f};

class Writer {
public:
    explicit Writer(fs::path root) : root_(std::move(root)) {}

    // Once false it stays false, so a single check at the end covers every file.
    bool ok() const { return ok_; }

    void bytes(const fs::path& relative, const std::string& text) {
        write(relative, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    void bmp(const fs::path& relative, const d3dx::Image& image) {
        write(relative, d3dx::encodeBmp(image, false));
    }
    void pcx(const fs::path& relative, const d3dx::Image& image) {
        write(relative, encodePcx(image));
    }
    // A model authored in world units, stored for the scale it is drawn at.
    void model(const fs::path& relative, XMesh mesh, const V& drawnScale) {
        // The mesh is taken by value, so this conversion does not touch the caller's copy.
        mesh.placeAs(worldTransform(drawnScale, 0, {0, 0, 0}));
        bytes(relative, mesh.text());
    }

private:
    void write(const fs::path& relative, std::span<const uint8_t> data) {
        const fs::path path = root_ / relative;
        std::error_code error;
        // The error is not examined here: if the folder cannot be made, the write below fails and
        // reports it.
        fs::create_directories(path.parent_path(), error);
        // Empty data counts as a failure too, so an encoder that yields nothing does not leave an
        // empty file unnoticed. Writing goes on with the next file.
        if (data.empty() || !d3dx::writeFileBytes(path.string(), data)) {
            std::fprintf(stderr, "torvane_mediagen: cannot write %s\n", path.string().c_str());
            ok_ = false;
        }
    }

    fs::path root_;
    bool ok_ = true;
};

void writeBoard(Writer& out) {
    // Gives kreuz0.bmp to kreuz4.bmp, one for each player value from 0 to 4.
    for (int player = 0; player <= 4; ++player)
        out.bmp("kreuz" + std::to_string(player) + ".bmp", crossroadsTexture(player));
    out.bmp("firmava.bmp", boardCardTexture());
    out.bytes("kreuz.x", crossroadsPlate().text());
    out.bytes("marker.x", selectionMarker().text());
    out.bytes("firmava1.x", playerBoard(true).text());
    out.bytes("firmava2.x", playerBoard(false).text());
    // Holds BMP data despite its extension.
    out.bmp("heightmap.dat", drawHeightMap());
}

void writeBuildings(Writer& out) {
    const fs::path folder = "gebaeude";
    // Writes levels 1 to 3 of one building at a single scale; "bank" gives bank_stufe1.x to
    // bank_stufe3.x.
    auto levels = [&](const std::string& name, const std::function<XMesh(int)>& build, V scale) {
        for (int n = 1; n <= 3; ++n)
            out.model(folder / (name + "_stufe" + std::to_string(n) + ".x"), build(n), scale);
    };
    for (int v = 1; v <= 4; ++v)
        for (int n = 1; n <= 3; ++n)
            out.model(folder / ("haus" + std::to_string(v) + "_stufe" + std::to_string(n) + ".x"),
                      houseModel(v, n), v == 1 && n >= 2 ? WideHouse : Small);
    levels("bank", bankModel, BankScale);
    levels("boerse", exchangeModel, Flat);
    levels("solarzellen", solarModel, Flat);
    levels("saegewerk", sawmillModel, Small);
    levels("bauernhof", farmModel, Small);
    levels("autohaus", carDealerModel, Small);
    levels("oelplattform", oilPlatformModel, Small);
    levels("hotel", hotelModel, Small);
    // Building asks for the short names, the board refresh for the long ones.
    for (const char* name : {"docks", "dock"})
        levels(name, docksModel, Small);
    for (const char* name : {"helipad", "heli"})
        levels(name, helipadModel, Small);
    // Level 1 has a scale of its own, so the power plant cannot go through levels.
    out.model(folder / "kraftwerk_stufe1.x", powerPlantModel(1), PresetPowerPlant);
    for (int n = 2; n <= 3; ++n)
        out.model(folder / ("kraftwerk_stufe" + std::to_string(n) + ".x"), powerPlantModel(n),
                  PowerPlant);
    out.model(folder / "importfirma.x", importFirmModel(), Small);
    for (int stage = 0; stage <= 4; ++stage)
        out.model(folder / ("firmensitz_stufe" + std::to_string(stage) + ".x"),
                  headquartersModel(stage), Small);

    // These names, together with field.pcx below, cover every texture finishLook can return. A
    // finish with a new texture needs an entry here as well.
    const std::map<std::string, std::function<d3dx::Image()>> textures{
        {"wall_brick.bmp", brickWallTexture},
        {"wall_plaster.bmp", plasterWallTexture},
        {"wall_wood.bmp", woodWallTexture},
        {"roof_tiles.bmp", roofTileTexture},
        {"facade_office.bmp", officeWindowTexture},
        {"marble.bmp", marbleTexture},
        {"concrete.bmp", concreteTexture},
        {"metal_ribbed.bmp", corrugatedMetalTexture},
        {"planks.bmp", plankTexture},
        {"solar_cells.bmp", solarCellTexture},
        {"container.bmp", containerTexture},
        {"helipad.bmp", helipadTexture},
        {"paving.bmp", pavingTexture}};
    for (const auto& [name, draw] : textures)
        out.bmp(folder / name, draw());
    out.pcx(folder / "field.pcx", fieldTexture());
}

void writeMap(Writer& out, const MapStyle& style) {
    const fs::path folder = style.name;
    const MapPalette& p = style.palette;
    out.bytes(folder / "terrain.x", groundMesh(style).text());
    out.bytes(folder / "strassen.x", roadsMesh(style).text());
    out.bytes(folder / "asphalt.x", asphaltMesh(style).text());
    out.bytes(folder / "ustrassen.x", bridgesMesh(style).text());
    // Must build the same names as textureName in the scenery code, such as tropic_ground.bmp,
    // because the meshes refer to them.
    auto texture = [&](const char* what) { return folder / (style.prefix + "_" + what + ".bmp"); };
    out.bmp(texture("ground"), groundTexture(p, style.glass));
    out.bmp(texture("pavement"), sidewalkTexture(p));
    out.bmp(texture("asphalt"), asphaltTexture(p));
    out.bmp(texture("quay"), quayTexture(p));
    out.bmp(texture("bridge"), plankTexture());
    out.bmp(folder / "wasser.bmp", waterTexture(p));
    // The second argument picks the tree: 2 for glass, 1 for mountains, 0 otherwise.
    out.bmp(folder / "tree.bmp", treeTexture(p, style.glass ? 2 : style.mountains ? 1 : 0));
    // BMP data again, under a .dat name.
    out.bmp(folder / "map.dat", drawMapPicture(style));
    if (style.mountains)
        out.bmp(folder / "terrain.bmp", landscapeTexture(p, style.prefix == "snowy"));
    // Only the glass style gets decoration files, along with the two textures that only they use.
    if (style.glass) {
        out.bytes(folder / "dekoterrain.x", decorationMesh(style, false).text());
        out.bytes(folder / "dekoterrain2.x", decorationMesh(style, true).text());
        out.bmp(texture("tower"), officeWindowTexture());
        out.bmp(texture("pool"), waterTexture(p));
    }
}

} // namespace

bool writeMediaSet(const std::string& programFolder) {
    // The path is relative to the given folder, and missing folders are created as files are
    // written.
    Writer out(fs::path(programFolder) / "objekte");
    writeBoard(out);
    writeBuildings(out);
    for (const MapStyle& style : mapStyles())
        writeMap(out, style);
    // False if at least one file failed; the others have still been attempted.
    return out.ok();
}

} // namespace torvane::mediagen
