#include "device/Paths.h"

#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

struct PartCase {
    const char* path;
    const char* fileName;
    const char* directory;
};

void PrintTo(const PartCase& c, std::ostream* os) {
    *os << (*c.path ? c.path : "empty path");
}

class PathPartsTest : public ::testing::TestWithParam<PartCase> {};

TEST_P(PathPartsTest, SplitsAtTheLastSeparator) {
    EXPECT_EQ(qx::GetFileNamePart(GetParam().path), GetParam().fileName);
    EXPECT_EQ(qx::GetDirectoryPart(GetParam().path), GetParam().directory);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathPartsTest,
    ::testing::Values(PartCase{"C:\\old\\textures\\a.bmp", "a.bmp", "C:\\old\\textures\\"},
                      PartCase{"maps/level.bsp", "level.bsp", "maps/"},
                      PartCase{"a/b\\c/d.x", "c/d.x", "a/b\\"},
                      PartCase{"plain.md2", "plain.md2", ""}, PartCase{"", "", ""}));

TEST(FileExistsTest, OpensFilesButNotFoldersOrNothing) {
    torvane::test::TempProgramFolder folder;
    folder.write("Objekte/Map1/Tree.BMP", "x");
    EXPECT_TRUE(qx::FileExists((folder / "Objekte/Map1/Tree.BMP").c_str()));
    EXPECT_TRUE(qx::FileExists((folder.path().string() + "\\objekte\\map1\\tree.bmp").c_str()));
    EXPECT_FALSE(qx::FileExists((folder / "Objekte").c_str()));
    EXPECT_FALSE(qx::FileExists((folder / "Objekte/Map1/missing.bmp").c_str()));
    EXPECT_FALSE(qx::FileExists(""));
    EXPECT_FALSE(qx::FileExists(nullptr));
}

TEST(ResolvePathTest, PrefersTheExactNameAndKeepsUnknownParts) {
    torvane::test::TempProgramFolder folder;
    folder.write("data/Sky.bmp", "upper");
    folder.write("data/sky.bmp", "lower");
    WorkingFolder inFolder(folder.path());
    EXPECT_EQ(qx::ResolvePath("data\\sky.bmp"), "data/sky.bmp");
    EXPECT_EQ(qx::ResolvePath("DATA\\new\\shot.bmp"), "data/new/shot.bmp");
}

TEST(ResolvePathTest, MatchesEveryComponentIgnoringCase) {
    torvane::test::TempProgramFolder folder;
    folder.write("Maps/Level1/Cloud.TGA", "x");
    WorkingFolder inFolder(folder.path());
    EXPECT_EQ(qx::ResolvePath("Maps/Level1/cloud.tga"), "Maps/Level1/Cloud.TGA") << "only the name differs";
    EXPECT_EQ(qx::ResolvePath("maps\\LEVEL1\\CLOUD.tga"), "Maps/Level1/Cloud.TGA") << "folders differ too";
    EXPECT_EQ(qx::ResolvePath("Cloud.TGA"), "Cloud.TGA") << "nothing matches in the working folder";
    EXPECT_EQ(qx::ResolvePath("Maps/Level1/"), "Maps/Level1/");
}

class FindFileTest : public ::testing::Test {
protected:
    torvane::test::TempProgramFolder work;
    torvane::test::TempProgramFolder game;
    std::string reference = game.path().string() + "\\maps\\level.bsp";
    std::string found;
};

TEST_F(FindFileTest, ThePathItselfComesFirst) {
    work.write("a.bmp", "x");
    game.write("textures/a.bmp", "x");
    WorkingFolder inFolder(work.path());
    std::string asked = game.path().string() + "/textures/a.bmp";
    EXPECT_TRUE(qx::FindFile(asked.c_str(), found, reference.c_str()));
    EXPECT_EQ(found, asked);
}

TEST_F(FindFileTest, ThenTheBareNameInTheWorkingFolder) {
    work.write("a.bmp", "x");
    game.write("maps/a.bmp", "x");
    WorkingFolder inFolder(work.path());
    EXPECT_TRUE(qx::FindFile("C:\\old\\textures\\a.bmp", found, reference.c_str()));
    EXPECT_EQ(found, "a.bmp");
}

TEST_F(FindFileTest, ThenBesideTheReferenceIgnoringCase) {
    game.write("Maps/A.BMP", "x");
    WorkingFolder inFolder(work.path());
    EXPECT_TRUE(qx::FindFile("C:\\old\\textures\\a.bmp", found, reference.c_str()));
    EXPECT_EQ(found, game.path().string() + "\\maps\\a.bmp");
    EXPECT_TRUE(qx::FileExists(found.c_str()));
}

TEST_F(FindFileTest, NowhereLeavesTheAskedPath) {
    WorkingFolder inFolder(work.path());
    EXPECT_FALSE(qx::FindFile("C:\\old\\textures\\a.bmp", found, reference.c_str()));
    EXPECT_EQ(found, "C:\\old\\textures\\a.bmp");
    EXPECT_FALSE(qx::FindFile("a.bmp", found, nullptr));
}

} // namespace
