// Shapes of level and package that made a loader look an element up in a list, or copy a
// list for each element, loaded at n elements and at 10 n (GrowthRatio.h): a level naming n
// textures that a PAK or WAD package of n entries is searched for, a level naming n textures
// of a package whose n names share one texture, and an entity lump of n entities and n keys. A load
// that grows in a straight line shows a ratio of about 10; one that scanned or copied, about 100.
#include "GrowthRatio.h"
#include "LibraryDevice.h"
#include "resources/Textures.h"
#include "world/BspLevels.h"
#include "world/PakArchives.h"
#include "world/WadPackages.h"

#include "BspWriter.h"
#include "Image.h"
#include "PackageWriters.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

std::filesystem::path folder() {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "world_shapes_bench";
    std::filesystem::create_directories(path);
    return path;
}

std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string numbered(const char* prefix, int64_t i) {
    return prefix + std::to_string(i);
}

// The test room naming n textures no package or folder holds.
std::string levelNaming(int64_t n, const std::string& name) {
    std::vector<bsptest::Texture> textures;
    for (int64_t i = 0; i < n; ++i)
        textures.push_back({numbered("MISSING", i)});
    return write(name, bsptest::oneRoom(textures).bytes());
}

// Loads the level; true when it read `textures` textures and `entities` entities.
bool loaded(const std::string& path, int32_t textures, int32_t entities) {
    const int32_t index = BSPSystem_Create();
    const bool done = BSPSystem_Load(index, path.c_str(), 0, 0, nullptr, 0) &&
                      qx::BSPLevels().Records[index].TextureCount == textures &&
                      qx::BSPLevels().Records[index].EntityCount == entities;
    BSPSystem_Destroy(index);
    return done;
}

struct Level {
    int64_t N;
    std::string Path;
};

// The test room naming n textures prefix0 ... prefix(n - 1), which the packages hold.
std::string levelNamingPackaged(int64_t n, const char* prefix, const std::string& name) {
    std::vector<bsptest::Texture> textures;
    for (int64_t i = 0; i < n; ++i)
        textures.push_back({numbered(prefix, i)});
    return write(name, bsptest::oneRoom(textures).bytes());
}

// A PAK package of n entries open; the level's n textures are asked of it, and found nowhere.
void BM_LevelTexturesAskedOfAPak(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            std::vector<std::pair<std::string, std::string>> entries;
            for (int64_t i = 0; i < n; ++i)
                entries.emplace_back(numbered("textures/HELD", i) + ".bmp", "x");
            write("held" + std::to_string(n) + ".pak", packagetest::pak(entries));
            return Level{n, levelNaming(n, "pak" + std::to_string(n) + ".bsp")};
        },
        [](const Level& level) {
            const int32_t package = Archive_OpenPak(
                (folder() / ("held" + std::to_string(level.N) + ".pak")).string().c_str());
            const bool done = loaded(level.Path, int32_t(level.N), 2);
            Archive_ClosePak(package);
            return done;
        });
}
BENCHMARK(BM_LevelTexturesAskedOfAPak)->Arg(3000)->Unit(benchmark::kMillisecond);

// A WAD package of n entries open; the level's n textures are asked of it, and found nowhere.
void BM_LevelTexturesAskedOfAWad(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            std::vector<packagetest::WadEntry> entries;
            for (int64_t i = 0; i < n; ++i)
                entries.push_back({numbered("HELD", i), 0x43, packagetest::mipTexture(numbered("HELD", i), 1, 1, {0})});
            write("held" + std::to_string(n) + ".wad", packagetest::wad(entries));
            return Level{n, levelNaming(n, "wad" + std::to_string(n) + ".bsp")};
        },
        [](const Level& level) {
            WAD_Load((folder() / ("held" + std::to_string(level.N) + ".wad")).string().c_str());
            const bool done = loaded(level.Path, int32_t(level.N), 2);
            WAD_CloseAll();
            return done;
        });
}
BENCHMARK(BM_LevelTexturesAskedOfAWad)->Arg(3000)->Unit(benchmark::kMillisecond);

// What a level load made of a package whose n names share one texture: the level's distinct
// textures, and whether every name has a record of its own.
struct MadeTextures {
    size_t Distinct = 0;
    bool EveryNameItsOwn = false;
};

// Loads the level naming n textures from the open packages; the textures it made are
// deleted again, so that every load makes them anew.
MadeTextures loadSharing(const std::string& path, int64_t n) {
    static const int32_t records = TextureFactory_GetCount(); // the device's own
    const int32_t index = BSPSystem_Create();
    MadeTextures made;
    if (BSPSystem_Load(index, path.c_str(), 0, 0, nullptr, 0)) {
        const BSPLevel& level = qx::BSPLevels().Records[index];
        std::set<IDirect3DTexture8*> textures;
        std::set<int32_t> ids;
        for (int32_t i = 0; i < level.TextureCount; ++i)
            if (const TextureSlot* slot = qx::UsedTexture(level.Textures[i].Id)) {
                textures.insert(slot->Texture);
                ids.insert(slot->Id);
            }
        made = {textures.size(), int64_t(ids.size()) == n};
    }
    BSPSystem_Destroy(index);
    for (int32_t id = records; id < TextureFactory_GetCount(); ++id)
        TextureFactory_DeleteTexture(id);
    return made;
}

// A WAD package of n names on one 256 x 256 texture, each with a header of its own, and a
// level naming them: one texture made, a record for each name.
void BM_LevelTexturesOfAWadOnOneTexture(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            std::vector<std::string> names;
            for (int64_t i = 0; i < n; ++i)
                names.push_back(numbered("T", i));
            write("sharing" + std::to_string(n) + ".wad",
                  packagetest::wadSharingTexels(names, 256, 256, {0x406080}));
            return Level{n, levelNamingPackaged(n, "T", "wadsharing" + std::to_string(n) + ".bsp")};
        },
        [](const Level& level) {
            WAD_Load((folder() / ("sharing" + std::to_string(level.N) + ".wad")).string().c_str());
            const MadeTextures made = loadSharing(level.Path, level.N);
            WAD_CloseAll();
            return made.Distinct == 1 && made.EveryNameItsOwn;
        });
}
BENCHMARK(BM_LevelTexturesOfAWadOnOneTexture)->Arg(100)->Unit(benchmark::kMillisecond);

// A PAK package of n names on one 256 x 256 BMP, and a level naming them: the bytes on disk
// once, one texture made, a record for each name.
void BM_LevelTexturesOfAPakOnOnePicture(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            const auto picture = d3dx::encodeBmp(d3dx::Image(256, 256, 0xFF406080u), false);
            std::vector<packagetest::PakPlace> places;
            for (int64_t i = 0; i < n; ++i)
                places.push_back({numbered("P", i) + ".bmp", 12, uint32_t(picture.size())});
            write("sharing" + std::to_string(n) + ".pak",
                  packagetest::pakOver(std::string(picture.begin(), picture.end()), places));
            return Level{n, levelNamingPackaged(n, "P", "paksharing" + std::to_string(n) + ".bsp")};
        },
        [](const Level& level) {
            const int32_t package = Archive_OpenPak(
                (folder() / ("sharing" + std::to_string(level.N) + ".pak")).string().c_str());
            const MadeTextures made = loadSharing(level.Path, level.N);
            Archive_ClosePak(package);
            Archive_RemoveTempFiles();
            return made.Distinct == 1 && made.EveryNameItsOwn;
        });
}
BENCHMARK(BM_LevelTexturesOfAPakOnOnePicture)->Arg(100)->Unit(benchmark::kMillisecond);

// An entity lump of n entities of one key and one entity of n keys.
void BM_LevelEntitiesAndKeys(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            bsptest::File room = bsptest::oneRoom();
            room.Entities.clear();
            for (int64_t i = 0; i < n; ++i)
                room.Entities += "{ \"classname\" \"light\" }\n";
            room.Entities += "{";
            for (int64_t i = 0; i < n; ++i)
                room.Entities += " \"k\" \"v\"";
            room.Entities += " }\n";
            return Level{n, write("entities" + std::to_string(n) + ".bsp", room.bytes())};
        },
        [](const Level& level) { return loaded(level.Path, 2, int32_t(level.N + 1)); });
}
BENCHMARK(BM_LevelEntitiesAndKeys)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
