/*
 * Builds the relative paths of the view's media files from kind codes, levels, variants, player
 * numbers and map names. The small functions each form one path, LevelFiles gathers those of one
 * map, and AllMediaFiles runs through the valid arguments to make the full inventory. A new file
 * therefore needs its path function and also a place in one of the two lists.
 */
#include "MediaPaths.h"

#include <algorithm>

namespace torvane::media {

namespace {

// These strings are set up at program start, so the path functions should not be called from
// another source file's static initialisers, which may run earlier.
const std::string kObjects = "objekte/";
const std::string kBuildings = "objekte/gebaeude/";

// Model name stems by kind code; the docks and helipad use one name for building,
// upgrading and refreshing alike.
std::string KindStem(int typ) {
    // Codes 1 and 6 have no stem because BuildingModel deals with houses and the import firm
    // before it asks here.
    switch (typ) {
    case 2: return "bank";
    case 3: return "boerse";
    case 4: return "solarzellen";
    case 5: return "saegewerk";
    case 7: return "bauernhof";
    case 8: return "autohaus";
    case 9: return "oelplattform";
    case 10: return "hotel";
    case 11: return "docks";
    case 12: return "helipad";
    case 13: return "kraftwerk";
    default: return {};
    }
}

std::string LevelSuffix(int level) { return "_stufe" + std::to_string(level) + ".x"; }

} // namespace

std::string CrossroadsModel() { return kObjects + "kreuz.x"; }
std::string CrossroadsTexture(int owner) { return kObjects + "kreuz" + std::to_string(owner) + ".bmp"; }
std::string MarkerModel() { return kObjects + "marker.x"; }
std::string AvatarBoardModel(int player) { return kObjects + (player <= 2 ? "firmava1.x" : "firmava2.x"); }
std::string HeadquartersModel(int stage) { return kBuildings + "firmensitz" + LevelSuffix(stage); }

std::string BuildingModel(int typ, int level, int variant) {
    // Variant 3 at level 2 gives "objekte/gebaeude/haus3_stufe2.x".
    if (typ == kHouse) return kBuildings + "haus" + std::to_string(variant) + LevelSuffix(level);
    if (typ == kImportFirm) return kBuildings + "importfirma.x";
    std::string stem = KindStem(typ);
    // An unknown code must give an empty path; joining the parts anyway would name a file
    // "_stufe1.x" that belongs to no kind.
    return stem.empty() ? std::string() : kBuildings + stem + LevelSuffix(level);
}

std::string ShaderFile() { return "common.shader"; }
std::string HeightMap() { return kObjects + "heightmap.dat"; }

std::string MapFolder(const std::string& levelName) { return kObjects + levelName + "/"; }
std::string GroundModel(const std::string& levelName) { return MapFolder(levelName) + "terrain.x"; }
std::string RoadModel(const std::string& levelName) { return MapFolder(levelName) + "strassen.x"; }
std::string AsphaltModel(const std::string& levelName) { return MapFolder(levelName) + "asphalt.x"; }
std::string UnderRoadModel(const std::string& levelName) { return MapFolder(levelName) + "ustrassen.x"; }
std::string WaterTexture(const std::string& levelName) { return MapFolder(levelName) + "wasser.bmp"; }
std::string TreeTexture(const std::string& levelName) { return MapFolder(levelName) + "tree.bmp"; }
std::string LandscapeTexture(const std::string& levelName) { return MapFolder(levelName) + "terrain.bmp"; }

std::string DecorationModel(int number) {
    // Any number other than 1 selects the second mesh.
    return MapFolder("Glass City") + (number == 1 ? "dekoterrain.x" : "dekoterrain2.x");
}

std::vector<std::string> MapNames() { return {"Tropical Island", "Rocky Mountain", "Snowy Hills", "Glass City"}; }

std::vector<std::string> LevelFiles(int map) {
    // Maps count from 1 and the name list from 0, so the range is checked before map - 1 is used
    // as an index.
    if (map < 1 || map > 4) return {};
    const std::string name = MapNames()[map - 1];
    std::vector<std::string> files = {GroundModel(name), RoadModel(name), AsphaltModel(name),
                                      UnderRoadModel(name), WaterTexture(name), TreeTexture(name)};
    // Only Rocky Mountain and Snowy Hills add a landscape texture and the height map, which both
    // share.
    if (map == 2 || map == 3) {
        files.push_back(LandscapeTexture(name));
        files.push_back(HeightMap());
    }
    if (map == 4) {
        files.push_back(DecorationModel(1));
        files.push_back(DecorationModel(2));
    }
    return files;
}

std::vector<std::string> AllMediaFiles() {
    // Players 1 and 3 are enough, since players 1 and 2 share one board model and 3 and 4 the
    // other.
    std::vector<std::string> files = {CrossroadsModel(), MarkerModel(), AvatarBoardModel(1), AvatarBoardModel(3),
                                      ShaderFile()};
    for (int owner = 0; owner <= 4; ++owner) files.push_back(CrossroadsTexture(owner));
    for (int stage = 0; stage <= 4; ++stage) files.push_back(HeadquartersModel(stage));
    // Houses give 3 levels x 4 variants, 12 files. The import firm returns the same path at each
    // level, so it enters the list three times until the duplicates are dropped.
    for (int typ = 1; typ <= kPowerPlant; ++typ)
        for (int level = 1; level <= 3; ++level)
            for (int variant = 1; variant <= (typ == kHouse ? 4 : 1); ++variant)
                files.push_back(BuildingModel(typ, level, variant));
    for (int map = 1; map <= 4; ++map)
        for (std::string& file : LevelFiles(map)) files.push_back(std::move(file));
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

} // namespace torvane::media
