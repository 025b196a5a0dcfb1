#include "world/PakArchives.h"

#include "resources/LibraryFixture.h"

#include "PackageWriters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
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
        {"empty.dat", 1, ""}, // an empty file is a file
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
    EXPECT_TRUE(Logged("Extracted 'empty.dat' from package #0 (length : 0 bytes)"));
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

// An empty directory is an empty package, as an empty WAD is; what lies outside the file or
// cannot be a directory is refused.
TEST_F(PakArchives, BadPackagesAreRefusedWhole) {
    ASSERT_EQ(open("empty.pak", pak({})), 0);
    char name[] = "readme.txt";
    EXPECT_EQ(Archive_ExtractFileTo(name, "out.bin", 0), 0);
    EXPECT_FALSE(Logged("isn't a valid PAK file"));
    Archive_CloseAll();

    std::string badOffset = kNested;
    put32(badOffset, badOffset.size() - 64 + 56, 1u << 30); // an entry past the end
    std::string badLength = kNested;
    put32(badLength, badLength.size() - 64 + 60, 0x80000000u); // more bytes than the file
    std::string shortDirectory = kNested;
    put32(shortDirectory, 8, 64 * 40);
    std::string partEntry = kNested;
    put32(partEntry, 8, 64 * 3 - 1);
    std::string wrongMagic = kNested;
    wrongMagic[0] = 'J';
    const std::pair<const char*, std::string> cases[] = {
        {"offset.pak", badOffset},    {"length.pak", badLength}, {"directory.pak", shortDirectory},
        {"partentry.pak", partEntry}, {"magic.pak", wrongMagic}, {"tiny.pak", "PACK"},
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
    for (const char* asked : {"maps\\textures\\stone.bmp", "levels\\README.txt", "empty.dat"}) {
        char path[256];
        std::snprintf(path, sizeof path, "%s", asked);
        EXPECT_EQ(Archive_TestPakFile(path), 1) << asked;
        extracted.emplace_back(path);
        EXPECT_NE(extracted.back().parent_path(), folder.path()) << asked;
    }
    EXPECT_EQ(extracted[0].filename(), "stone.bmp");
    EXPECT_EQ(extracted[1].filename(), "README.txt");
    EXPECT_EQ(std::filesystem::file_size(extracted[2]), 0u); // an empty entry gives an empty file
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

// The regular files under a folder, each file once however many names it has, and the bytes
// they hold on disk.
struct FilesOnDisk {
    size_t Names = 0, Files = 0;
    uintmax_t Bytes = 0;
};

FilesOnDisk filesUnder(const std::filesystem::path& folder) {
    FilesOnDisk found;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat info {};
        if (!entry.is_regular_file() || ::stat(entry.path().c_str(), &info) != 0)
            continue;
        ++found.Names;
        if (seen.insert({info.st_dev, info.st_ino}).second) {
            ++found.Files;
            found.Bytes += uintmax_t(info.st_size);
        }
    }
    return found;
}

// A thousand names on one stored range, as Archive_TestPakFile extracts them for a level: each
// name a file of the range's bytes, the bytes on disk once. Entries of their own bytes are
// written as before, and so is every file a caller extracts to a place of its own.
TEST_F(PakArchives, NamesOnOneStoredRangeAreWrittenOnce) {
    const std::string shared(4000, 's'), own = "own bytes";
    std::vector<PakPlace> places;
    for (int i = 0; i < 1000; ++i)
        places.push_back({"P" + std::to_string(i) + ".bmp", 12, uint32_t(shared.size())});
    places.push_back({"own.bmp", 12 + uint32_t(shared.size()), uint32_t(own.size())});
    ASSERT_EQ(open("shared.pak", pakOver(shared + own, places)), 0);

    std::filesystem::path privateFolder;
    for (int i = 0; i <= 1000; ++i) {
        char path[256];
        std::snprintf(path, sizeof path, "levels\\%s",
                      i < 1000 ? ("P" + std::to_string(i) + ".bmp").c_str() : "own.bmp");
        ASSERT_EQ(Archive_TestPakFile(path), 1) << i;
        ASSERT_EQ(folder.read(path), i < 1000 ? shared : own) << i;
        privateFolder = std::filesystem::path(path).parent_path();
    }
    const FilesOnDisk onDisk = filesUnder(privateFolder);
    EXPECT_GE(onDisk.Names, 1001u);
    EXPECT_EQ(onDisk.Files, 2u);
    EXPECT_EQ(onDisk.Bytes, shared.size() + own.size());

    char first[] = "P0.bmp", second[] = "P1.bmp";
    ASSERT_EQ(Archive_ExtractFileTo(first, "first.bin", 0), 1);
    ASSERT_EQ(Archive_ExtractFileTo(second, "second.bin", 0), 1);
    EXPECT_EQ(folder.read("first.bin"), shared);
    EXPECT_EQ(folder.read("second.bin"), shared);

    // Removing the temporaries removes the shared copies with them.
    Archive_RemoveTempFiles();
    EXPECT_EQ(filesUnder(privateFolder).Files, 0u);
}

// Entries that overlap without being one range: what is extracted, each range counted once,
// comes to no more than the package stores, and the entry that would pass that is refused.
// Entries of their own bytes, and empty ones, never come near it.
TEST_F(PakArchives, OverlappingEntriesExtractNoMoreThanThePackageStores) {
    const std::string data(1000, 'd');
    std::vector<PakPlace> places;
    for (uint32_t k = 0; k < 4; ++k)
        places.push_back({"o" + std::to_string(k), 12 + k, 1000 - k});
    places.push_back({"nothing", 12, 0});
    ASSERT_EQ(open("overlap.pak", pakOver(data, places)), 0); // 1,268 bytes
    struct Case {
        const char* name;
        int32_t result;
    };
    const Case cases[] = {{"o0", 1}, {"o1", 0}, {"o0", 1}, {"nothing", 1}, {"o3", 0}};
    for (const Case& c : cases) {
        std::string name = c.name;
        std::filesystem::remove(folder / "out.bin");
        EXPECT_EQ(Archive_ExtractFileTo(name.data(), "out.bin", 0), c.result) << c.name;
        EXPECT_EQ(folder.exists("out.bin"), c.result == 1) << c.name;
    }
    char viaTest[256] = "o2";
    EXPECT_EQ(Archive_TestPakFile(viaTest), 1);
    EXPECT_STREQ(viaTest, "o2");
    EXPECT_TRUE(Logged("PACK MANAGER : Entry 'o1' not extracted: the package's entries overlap, "
                       "and extracting it would write more than the package stores\n"));
    EXPECT_TRUE(Logged("Entry 'o2' not extracted"));
}

// A slot reused by another package shares nothing with what the first one extracted, and the
// first one's files outlive it.
TEST_F(PakArchives, AReusedSlotSharesNothingWithItsLastPackage) {
    ASSERT_EQ(open("a.pak", pakOver("AAAA", {{"x.bmp", 12, 4}})), 0);
    char x[256] = "x.bmp";
    ASSERT_EQ(Archive_TestPakFile(x), 1);
    ASSERT_EQ(Archive_ClosePak(0), 0);
    ASSERT_EQ(open("b.pak", pakOver("BBBB", {{"y.bmp", 12, 4}, {"x.bmp", 12, 4}})), 0);
    char y[256] = "y.bmp";
    ASSERT_EQ(Archive_TestPakFile(y), 1);
    EXPECT_EQ(folder.read(y), "BBBB");
    EXPECT_EQ(folder.read(x), "AAAA");
    char again[256] = "x.bmp";
    ASSERT_EQ(Archive_TestPakFile(again), 1);
    EXPECT_EQ(folder.read(again), "BBBB");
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
