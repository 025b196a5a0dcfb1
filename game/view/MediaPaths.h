#pragma once

// Every media file the 3D view loads, named in one place so the media generator's
// inventory and the view never disagree. Names are relative to the program folder,
// with "/" between folders. Plain C++: no Qt, no engine.

#include <string>
#include <vector>

namespace torvane::media {

// Kind codes as the lot records hold them (1 house ... 13 power plant).
inline constexpr int kHouse = 1;
inline constexpr int kImportFirm = 6;
inline constexpr int kPowerPlant = 13;

std::string CrossroadsModel();              // objekte/kreuz.x
std::string CrossroadsTexture(int owner);   // objekte/kreuz0.bmp .. kreuz4.bmp (owner 0..4)
std::string MarkerModel();                  // objekte/marker.x
std::string AvatarBoardModel(int player);   // firmava1.x for players 1, 2; firmava2.x for 3, 4
std::string HeadquartersModel(int stage);   // objekte/gebaeude/firmensitz_stufe<stage>.x
// A building kind's model at a level; the house needs its variant 1..4, the import
// firm has one model whatever the level. Empty for a code that is no kind.
std::string BuildingModel(int typ, int level, int variant = 1);
std::string ShaderFile();                   // common.shader
std::string HeightMap();                    // objekte/heightmap.dat

// A map's scenery, in the folder named by the map: objekte/<map>/<file>.
std::string MapFolder(const std::string& levelName);
std::string GroundModel(const std::string& levelName);      // terrain.x
std::string RoadModel(const std::string& levelName);        // strassen.x
std::string AsphaltModel(const std::string& levelName);     // asphalt.x
std::string UnderRoadModel(const std::string& levelName);   // ustrassen.x
std::string WaterTexture(const std::string& levelName);     // wasser.bmp
std::string TreeTexture(const std::string& levelName);      // tree.bmp
std::string LandscapeTexture(const std::string& levelName); // terrain.bmp
// Glass City's two decoration meshes, number 1 or 2.
std::string DecorationModel(int number);

// The four maps' names, which are also their folders' names.
std::vector<std::string> MapNames();
// The files one map's level reads, with every option on.
std::vector<std::string> LevelFiles(int map);
// Everything above: the board's, every building kind x level x variant, every
// headquarters stage, every map's level and options' files. No duplicates.
std::vector<std::string> AllMediaFiles();

} // namespace torvane::media
