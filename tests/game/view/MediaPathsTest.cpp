/*
 * Checks the relative paths built for models, textures and maps, and the full list of media files.
 * The path functions turn numbers or map names into file names, and the list is compared with
 * their results, so a renamed file has to change in both.
 */
#include "MediaPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace torvane::media {
namespace {

// The number in a name is not always the argument: avatar board 2 maps to firmava1. For houses the
// variant comes before the level, so (1, 2, 3) gives haus3_stufe2. Kind 6 has one model whatever
// its level, and kind 0 yields an empty path.
TEST(MediaPaths, NamesTheBoardsAndBuildingsFiles) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {CrossroadsModel(), "objekte/kreuz.x"},
        {CrossroadsTexture(4), "objekte/kreuz4.bmp"},
        {MarkerModel(), "objekte/marker.x"},
        {AvatarBoardModel(2), "objekte/firmava1.x"},
        {AvatarBoardModel(3), "objekte/firmava2.x"},
        {HeadquartersModel(0), "objekte/gebaeude/firmensitz_stufe0.x"},
        {BuildingModel(1, 2, 3), "objekte/gebaeude/haus3_stufe2.x"},
        {BuildingModel(3, 2), "objekte/gebaeude/boerse_stufe2.x"},
        {BuildingModel(4, 1), "objekte/gebaeude/solarzellen_stufe1.x"},
        {BuildingModel(6, 3), "objekte/gebaeude/importfirma.x"},
        {BuildingModel(11, 1), "objekte/gebaeude/docks_stufe1.x"},
        {BuildingModel(12, 3), "objekte/gebaeude/helipad_stufe3.x"},
        {BuildingModel(13, 2), "objekte/gebaeude/kraftwerk_stufe2.x"},
        {BuildingModel(0, 1), ""},
        {GroundModel("Glass City"), "objekte/Glass City/terrain.x"},
        {DecorationModel(2), "objekte/Glass City/dekoterrain2.x"},
        {HeightMap(), "objekte/heightmap.dat"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(MediaPaths, InventoryHoldsEveryKindLevelVariantAndMapOnce) {
    const std::vector<std::string> all = AllMediaFiles();
    // The set drops duplicates, so equal sizes prove that no path is listed twice.
    const std::set<std::string> unique(all.begin(), all.end());
    EXPECT_EQ(unique.size(), all.size());
    for (const std::string& want :
         {BuildingModel(1, 3, 4), BuildingModel(9, 1), HeadquartersModel(4), LandscapeTexture("Snowy Hills"),
          TreeTexture("Glass City"), UnderRoadModel("Rocky Mountain"), ShaderFile(), CrossroadsTexture(0)})
        EXPECT_TRUE(unique.count(want)) << want;
    // 12 houses, 11 other kinds x 3 levels, one import firm.
    const auto buildings = std::count_if(all.begin(), all.end(), [](const std::string& f) {
        // Headquarters models share the buildings folder and are left out, which leaves 12 + 33 +
        // 1 = 46 files.
        return f.starts_with("objekte/gebaeude/") && f.find("firmensitz") == std::string::npos;
    });
    EXPECT_EQ(buildings, 12 + 11 * 3 + 1);
    EXPECT_TRUE(LevelFiles(5).empty());
}

} // namespace
} // namespace torvane::media
