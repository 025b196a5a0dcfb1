#include "world/PakArchives.h"

#include "resources/LibraryFixture.h"

#include "PackageWriters.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace packagetest;

class PakArchives : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
    }
    void TearDown() override {
        Archive_CloseAll();
        Archive_RemoveTempFiles();
        std::filesystem::current_path(previous);
        LibraryTest::TearDown();
    }
    int32_t open(const std::string& name, const std::string& bytes) {
        folder.write(name, bytes);
        return Archive_OpenPak((folder / name).string().c_str());
    }
    std::filesystem::path previous;
};

const std::string kNested = pak({{"Maps/Textures/Stone.BMP", "stone"},
                                 {"readme.txt", "first"},
                                 {"empty.dat", ""}});

TEST_F(PakArchives, NamesMatchIgnoringCaseWithEitherSeparator) {
    char untouched[] = "readme.txt";
    EXPECT_EQ(Archive_ExtractFileTo(untouched, "out.txt", 0), 0); // no package yet
    ASSERT_EQ(open("one.pak", kNested), 0);
    EXPECT_EQ(open("two.pak", pak({{"README.TXT", "second"}})), 1);

    struct Case {
        std::string name;
        int32_t result;
        std::string content;
    };
    const Case cases[] = {
        {"maps\\textures\\stone.bmp", 1, "stone"},
        {"\\MAPS/textures\\STONE.bmp", 1, "stone"},
        {"readme.txt", 1, "first"}, // the lower slot wins
        {"missing.txt", 0, ""},
        {"empty.dat", 0, ""}, // zero-length entries are refused
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        std::filesystem::remove(folder / "out.bin");
        EXPECT_EQ(Archive_ExtractFileTo(name.data(), "out.bin", 0), c.result) << c.name;
        EXPECT_EQ(name.find('\\'), std::string::npos);
        if (c.result) {
            EXPECT_EQ(folder.read("out.bin"), c.content) << c.name;
        } else {
            EXPECT_FALSE(folder.exists("out.bin")) << c.name; // nothing half-written remains
        }
    }
    EXPECT_TRUE(Logged("Extracted 'MAPS/textures/STONE.bmp' from package #0 (length : 5 bytes)"));
    EXPECT_TRUE(Logged("Entry with less than 0 byte"));
}

// Of entries whose names differ in case alone, the first of a package wins, also among two
// thousand; a closed package's entries are gone.
TEST_F(PakArchives, TheFirstEntryOfANameWinsAmongMany) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 2000; ++i)
        entries.emplace_back("dir/File" + std::to_string(i) + ".dat", "file " + std::to_string(i));
    entries.emplace_back("DIR/FILE7.DAT", "again");
    ASSERT_EQ(open("many.pak", pak(entries)), 0);
    ASSERT_EQ(open("other.pak", pak({{"late.txt", "late"}})), 1);
    const std::pair<std::string, std::string> cases[] = {
        {"dir/file7.dat", "file 7"}, {"DIR/FILE1999.DAT", "file 1999"}, {"Late.TXT", "late"}};
    for (const auto& [name, content] : cases) {
        std::string wanted = name;
        std::filesystem::remove(folder / "out.bin");
        ASSERT_EQ(Archive_ExtractFileTo(wanted.data(), "out.bin", 0), 1) << name;
        EXPECT_EQ(folder.read("out.bin"), content) << name;
    }
    Archive_ClosePak(1);
    char late[] = "late.txt";
    EXPECT_EQ(Archive_ExtractFileTo(late, "out.bin", 0), 0);
}

TEST_F(PakArchives, BadPackagesAreRefusedWhole) {
    std::string badOffset = kNested;
    put32(badOffset, badOffset.size() - 64 + 56, 1u << 30); // an entry past the end
    std::string shortDirectory = kNested;
    put32(shortDirectory, 8, 64 * 40);
    std::string wrongMagic = kNested;
    wrongMagic[0] = 'J';
    const std::pair<const char*, std::string> cases[] = {
        {"offset.pak", badOffset}, {"directory.pak", shortDirectory},
        {"magic.pak", wrongMagic},  {"tiny.pak", "PACK"},
        {"empty.pak", pak({})},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_EQ(open(name, bytes), 0) << name;
        EXPECT_TRUE(Logged(std::string("The file '") + (folder / name).string() +
                           "' isn't a valid PAK file"))
            << name;
    }
    EXPECT_EQ(Archive_OpenPak("nowhere.pak"), 0);
    EXPECT_TRUE(Logged("The package 'nowhere.pak' hasn't been found."));
    // Refused packages left their slot free: the next good one takes slot 0.
    EXPECT_EQ(open("good.pak", kNested), 0);
    char name[] = "readme.txt";
    EXPECT_EQ(Archive_ExtractFileTo(name, "out.bin", 0), 1);
}

TEST_F(PakArchives, ClosingAndReopeningReusesSlots) {
    ASSERT_EQ(open("a.pak", kNested), 0);
    ASSERT_EQ(open("b.pak", kNested), 1);
    EXPECT_EQ(Archive_ClosePak(2), 0);
    EXPECT_TRUE(Logged("Archive_ClosePak : Index out of range -> 2"));
    EXPECT_EQ(Archive_ClosePak(0), 0);
    EXPECT_EQ(open("c.pak", kNested), 0);
}

TEST_F(PakArchives, TestPakFileExtractsPrivatelyAndNeverOverwrites) {
    folder.write("readme.txt", "the user's own file");
    char existing[256] = "readme.txt";
    EXPECT_EQ(Archive_TestPakFile(existing), 0);
    EXPECT_STREQ(existing, "readme.txt");

    char unknown[256] = "sub\\nothing.bmp";
    EXPECT_EQ(Archive_TestPakFile(unknown), 1);
    EXPECT_STREQ(unknown, "sub/nothing.bmp");

    ASSERT_EQ(open("one.pak", kNested), 0);
    // By the whole path, then by the bare name.
    std::vector<std::filesystem::path> extracted;
    for (const char* asked : {"maps\\textures\\stone.bmp", "levels\\README.txt"}) {
        char path[256];
        std::snprintf(path, sizeof path, "%s", asked);
        EXPECT_EQ(Archive_TestPakFile(path), 1) << asked;
        extracted.emplace_back(path);
        EXPECT_NE(extracted.back().parent_path(), folder.path()) << asked;
    }
    EXPECT_EQ(extracted[0].filename(), "stone.bmp");
    EXPECT_EQ(extracted[1].filename(), "README.txt");
    char missing[256] = "levels\\stone.bmp"; // no entry of that bare name
    EXPECT_EQ(Archive_TestPakFile(missing), 1);
    for (const auto& file : extracted)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(folder.read("readme.txt"), "the user's own file");
    EXPECT_FALSE(folder.exists("stone.bmp")); // nothing lands in the working folder

    std::filesystem::remove(folder / "readme.txt");
    std::filesystem::create_directory(folder / "levels");
    char readme[256] = "levels/readme.txt";
    EXPECT_EQ(Archive_TestPakFile(readme), 1);
    const std::filesystem::path privateCopy(readme);
    EXPECT_TRUE(std::filesystem::exists(privateCopy));
    // The private folder goes with the packages.
    ReleaseAll();
    EXPECT_FALSE(std::filesystem::exists(privateCopy));
    EXPECT_FALSE(std::filesystem::exists(privateCopy.parent_path()));
}

TEST_F(PakArchives, RemoveTempFilesDeletesOnlyTemporaries) {
    ASSERT_EQ(open("one.pak", kNested), 0);
    char a[] = "readme.txt";
    char b[] = "readme.txt";
    ASSERT_EQ(Archive_ExtractFileTo(a, "kept.txt", 0), 1);
    ASSERT_EQ(Archive_ExtractFileTo(b, "temp.txt", 1), 1);
    EXPECT_EQ(Archive_RemoveTempFiles(), 1);
    EXPECT_TRUE(folder.exists("kept.txt"));
    EXPECT_FALSE(folder.exists("temp.txt"));
}

} // namespace

// Closed slots are taken again lowest first, however they were closed.
TEST_F(PakArchives, ClosedSlotsAreTakenAgainLowestFirst) {
    for (int32_t slot = 0; slot < 4; ++slot)
        ASSERT_EQ(open("p" + std::to_string(slot) + ".pak", kNested), slot);
    Archive_ClosePak(2);
    Archive_ClosePak(0);
    EXPECT_EQ(open("again0.pak", kNested), 0);
    EXPECT_EQ(open("again2.pak", kNested), 2);
    EXPECT_EQ(open("p4.pak", kNested), 4);
    Archive_CloseAll();
    EXPECT_EQ(open("after.pak", kNested), 0);
}
