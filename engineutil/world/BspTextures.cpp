// A level's textures: each texture header's picture beside the level or in a PAK package, else
// the texture of its name in a WAD package.
#include "BspLevels.h"
#include "PakArchives.h"
#include "WadPackages.h"

#include "device/Log.h"
#include "device/Paths.h"
#include "device/QxDevice.h"
#include "resources/Textures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx {
namespace {

constexpr uint32_t kDefaultLevelKey = 0xFF0000FFu;

// What loading a level's textures met, each kind told once at the end: a level names hundreds.
struct LevelTextureProblems {
    PakProblems Extractions;
    TextureFileProblems Pictures;
    WadProblems Packages;
    ProblemTally OutOfMemory, Missing;

    int32_t MemoryFailures() const {
        return Extractions.OutOfMemory.Count() + Pictures.OutOfMemory.Count() +
               Packages.OutOfMemory.Count() + OutOfMemory.Count();
    }
    void Tell() const {
        Extractions.Tell();
        Pictures.Tell();
        Packages.Tell();
        OutOfMemory.Tell("BSP TREE MANAGER : Couldn't load the texture %s: out of memory",
                         OutOfMemory.First());
        Missing.Tell("BSP TREE MANAGER : Couldn't load the texture %s", Missing.First());
    }
};

// A name looked for: its texture id, 0 for none; a texture memory ran out for is not missing.
struct LookedFor {
    int32_t Id = 0;
    bool OutOfMemory = false;
};

// Texture names come from the file; only a plain base name may become part of a path.
bool plainName(const char* name) {
    return *name && !std::strchr(name, '/') && !std::strchr(name, '\\') &&
           std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

int32_t loadLevelTexture(const std::string& directory, const BSPTextureHeader& header,
                         int32_t number, bool namesByNumber, LevelTextureProblems& problems) {
    int32_t id = 0;
    if (namesByNumber || plainName(header.Name)) {
        char file[512];
        std::snprintf(file, sizeof file, "%s%s.bmp", directory.c_str(),
                      namesByNumber ? std::to_string(number).c_str() : header.Name);
        TestPakFile(file, problems.Extractions);
        const uint32_t key = TheTextures.ColorKey[0] ? TheTextures.ColorKey[0] : kDefaultLevelKey;
        if (FileExists(file))
            id = LoadPackagedPicture(file, key, problems.Pictures);
    }
    // A texture the compiler did not find has no name to ask the packages for.
    if (!id && !header.Absent)
        id = LoadWadTexture(header.Name, D3DFMT_A8R8G8B8, problems.Packages);
    return id;
}

LookedFor lookFor(const std::string& directory, const BSPTextureHeader& header, int32_t number,
                  bool namesByNumber, LevelTextureProblems& problems) {
    const int32_t failures = problems.MemoryFailures();
    LookedFor looked{loadLevelTexture(directory, header, number, namesByNumber, problems)};
    looked.OutOfMemory = !looked.Id && problems.MemoryFailures() > failures;
    return looked;
}

// False when memory runs out for the texture records.
bool loadTextures(int32_t index, std::span<const uint8_t> textureLump, bool namesByNumber,
                  LevelTextureProblems& problems) {
    BSPLevel& record = BSPLevels().Records[index];
    std::vector<BSPTextureHeader> headers;
    if (!ReadTextureHeaders(textureLump, headers))
        return true; // the loader has refused such a file already
    if (!record.TextureDirectory[0])
        CopyText(record.TextureDirectory, GetDirectoryPart(record.Path).c_str());
    const std::string directory = record.TextureDirectory;
    std::free(record.Textures);
    record.TextureCount = 0;
    record.Textures = NewRecords<BSPTexture>(headers.size());
    if (!record.Textures)
        return false;
    record.TextureCount = int32_t(headers.size());
    // Each name looked for once: a lump may name one texture a million times, and each look
    // walks the folder, the packages and the texture table.
    std::unordered_map<std::string, LookedFor> named;
    for (int32_t i = 0; i < record.TextureCount; ++i) {
        const BSPTextureHeader& header = headers[size_t(i)];
        char name[16]; // a texture the level does not name is told by its number
        std::snprintf(name, sizeof name, "%s", header.Name);
        if (header.Absent)
            std::snprintf(name, sizeof name, "%d", i);
        // A texture memory runs out for is left out; the level loads without it.
        LookedFor looked{0, true};
        try {
            if (header.Absent && !namesByNumber) {
                looked = {};
            } else {
                auto [known, added] = named.emplace(header.Name, looked);
                if (added || namesByNumber)
                    known->second = lookFor(directory, header, i, namesByNumber, problems);
                looked = known->second;
            }
        } catch (const std::bad_alloc&) {
            problems.OutOfMemory.Note(name);
        }
        if (!looked.Id && !looked.OutOfMemory)
            problems.Missing.Note(name);
        // The texture table may have grown; the level table has not moved.
        BSPLevels().Records[index].Textures[i].Id = looked.Id;
    }
    return true;
}

} // namespace

bool LoadLevelTextures(int32_t index, std::span<const uint8_t> textureLump, bool namesByNumber) {
    LevelTextureProblems problems;
    // Each texture's look catches its own shortage; one before them, with no texture made yet,
    // refuses the level like any other.
    bool made = false;
    try {
        made = loadTextures(index, textureLump, namesByNumber, problems);
    } catch (const std::bad_alloc&) {
    }
    problems.Tell();
    return made;
}

} // namespace qx
