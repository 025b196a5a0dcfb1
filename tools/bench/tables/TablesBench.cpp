// The tables every family keeps, filled with n records and with 10 n (GrowthRatio.h): textures
// made as the loaders make them and loaded from picture files, materials, entities of one model,
// WAD textures, and lookups by name among what was made. A table whose creations and lookups
// cost the same at any size shows a ratio of about 10; one that searched its records from the
// start, or copied them all to grow by one, about 100.
#include "GrowthRatio.h"
#include "LibraryDevice.h"
#include "device/QxDevice.h"
#include "models/Entities.h"
#include "resources/Lights.h"
#include "resources/Materials.h"
#include "resources/Textures.h"
#include "world/WadPackages.h"

#include "Image.h"
#include "PackageWriters.h"
#include "XFixtures.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string numbered(const char* prefix, int64_t i) {
    return prefix + std::to_string(i);
}

std::string write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tables_bench";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return (folder / name).string();
}

// A texture record made as the MDL and WAD loaders make theirs, after asking whether one of
// its name and file is loaded.
int32_t makeTexture(const std::string& name) {
    const std::string file = name + ".bmp";
    if (TextureFactory_IsAlreadyLoaded(name.c_str(), file.c_str()))
        return 0;
    const int32_t id = TextureFactory_GetNewTextureId();
    if (id < 1)
        return 0;
    TextureSlot& slot = qx::TheTextures.Textures.Records[id];
    qx::CopyText(slot.Name, name.c_str());
    qx::CopyText(slot.FileName, file.c_str());
    slot.Used = 1;
    return id;
}

void BM_TexturesMade(benchmark::State& state) {
    DebugManager_Enable(0, 0);
    bench::GrowthRatio(
        state, state.range(0), [](int64_t n) { return n; },
        [](int64_t n) {
            TextureFactory_Initialize();
            int32_t last = 0;
            for (int64_t i = 0; i < n; ++i)
                last = makeTexture(numbered("texture", i));
            const bool done = last == n && TextureFactory_GetCount() == n + 1;
            TextureFactory_UnloadAll();
            return done;
        });
}
BENCHMARK(BM_TexturesMade)->Arg(1000)->Unit(benchmark::kMillisecond);

// n pictures of their own, each loaded from its file under its name, as the text maps, the X
// loader and the levels load theirs.
void BM_TexturesLoadedFromFiles(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    DebugManager_Enable(0, 0);
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            const d3dx::Bytes picture = d3dx::encodeBmp(d3dx::Image(1, 1, 0xFF808080u), false);
            std::vector<std::string> files;
            for (int64_t i = 0; i < n; ++i)
                files.push_back(write(numbered("picture", i) + ".bmp",
                                      std::string(picture.begin(), picture.end())));
            return files;
        },
        [](const std::vector<std::string>& files) {
            TextureFactory_Initialize();
            int32_t last = 0;
            for (const std::string& file : files)
                last =
                    TextureFactory_LoadTextureFromFile(file.c_str(), file.c_str(), -1, -1, 0, 0, 0);
            const bool done = last == int32_t(files.size());
            TextureFactory_UnloadAll();
            return done;
        });
}
BENCHMARK(BM_TexturesLoadedFromFiles)->Arg(1000)->Unit(benchmark::kMillisecond);

// Each material made is looked up by its name, as a text map finds the materials it made.
void BM_MaterialsMade(benchmark::State& state) {
    DebugManager_Enable(0, 0);
    bench::GrowthRatio(
        state, state.range(0), [](int64_t n) { return n; },
        [](int64_t n) {
            MaterialFactory_Initialize();
            bool found = true;
            for (int64_t i = 0; i < n; ++i) {
                const std::string name = numbered("material", i);
                const int32_t id = MaterialFactory_CreateMaterial(name.c_str());
                found = found && MaterialFactory_GetMaterialFromName(name.c_str()) == id;
            }
            found = found && MaterialFactory_GetCount() == n + 1;
            MaterialFactory_UnloadAll();
            return found;
        });
}
BENCHMARK(BM_MaterialsMade)->Arg(1000)->Unit(benchmark::kMillisecond);

// Entities of one .x model, each found by its name once made: every creation after the first
// shares the model of the path in use.
void BM_EntitiesOfOneModel(benchmark::State& state) {
    DebugManager_Enable(0, 0);
    const std::string path = write("quad.x", xfixtures::TexturedQuad(""));
    bench::GrowthRatio(
        state, state.range(0), [](int64_t n) { return n; },
        [&](int64_t n) {
            qx::UnloadAllEntities();
            bool found = true;
            for (int64_t i = 0; i < n; ++i) {
                const std::string name = numbered("entity", i);
                const int32_t id = Scene_CreateEntity(path.c_str(), name.c_str(), 0);
                found = found && id == i && Entity_GetEntityIDByName(name.c_str()) == id;
            }
            qx::UnloadAllEntities();
            return found;
        });
}
BENCHMARK(BM_EntitiesOfOneModel)->Arg(1000)->Unit(benchmark::kMillisecond);

// n distinct 1 x 1 textures of a WAD package, each read into the texture table.
void BM_WadTexturesLoaded(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    DebugManager_Enable(0, 0);
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            std::vector<packagetest::WadEntry> entries;
            for (int64_t i = 0; i < n; ++i) {
                const std::string name = numbered("T", i);
                entries.push_back({name, 0x43, packagetest::mipTexture(name, 1, 1, {0x808080})});
            }
            return std::make_pair(
                n, write(numbered("textures", n) + ".wad", packagetest::wad(entries)));
        },
        [](const std::pair<int64_t, std::string>& package) {
            TextureFactory_Initialize();
            WAD_Load(package.second.c_str());
            int32_t last = 0;
            for (int64_t i = 0; i < package.first; ++i)
                last = WAD_LoadTextureFromWAD(numbered("t", i).c_str(), D3DFMT_A8R8G8B8);
            const bool done = last == package.first &&
                              WAD_LoadTextureFromWAD("T0", D3DFMT_A8R8G8B8) == 1; // already loaded
            WAD_CloseAll();
            TextureFactory_UnloadAll();
            return done;
        });
}
BENCHMARK(BM_WadTexturesLoaded)->Arg(500)->Unit(benchmark::kMillisecond);

// Lookups by name among n textures, n materials and n lights: each record is looked for by
// its name in other letters' case, and textures by their file too.
void BM_LookupsByName(benchmark::State& state) {
    DebugManager_Enable(0, 0);
    bench::GrowthRatio(
        state, state.range(0), [](int64_t n) { return n; },
        [](int64_t n) {
            TextureFactory_Initialize();
            MaterialFactory_Initialize();
            LightFactory_Unload();
            for (int64_t i = 0; i < n; ++i) {
                makeTexture(numbered("texture", i));
                MaterialFactory_CreateMaterial(numbered("material", i).c_str());
                LightFactory_CreateLight(nullptr, numbered("light", i).c_str(), 1);
            }
            bool found = true;
            for (int64_t i = 0; i < n; ++i) {
                const int32_t id = int32_t(i + 1);
                found =
                    found &&
                    TextureFactory_GetTextureIDByName(numbered("TEXTURE", i).c_str()) == id &&
                    TextureFactory_GetTextureIDByFilename(
                        (numbered("Texture", i) + ".BMP").c_str()) == id &&
                    MaterialFactory_GetMaterialFromName(numbered("Material", i).c_str()) == id &&
                    LightFactory_GetLightIDByName(numbered("LIGHT", i).c_str()) == id;
            }
            TextureFactory_UnloadAll();
            MaterialFactory_UnloadAll();
            LightFactory_Unload();
            return found;
        });
}
BENCHMARK(BM_LookupsByName)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
