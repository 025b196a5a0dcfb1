#pragma once

// WAD3 texture packages (WadPackages.cpp): opened by the engine core, read on demand into
// ordinary texture records named "WAD_" and the entry's name.
#include "device/Export.h"
#include "device/Log.h"

#include "D3D8.h"

#include <cstdint>
#include <cstdio>

struct WADEntry {
    int32_t FilePosition;
    int32_t DiskSize;
    int32_t Size;
    uint8_t Type;
    uint8_t Compression;
    uint8_t Pad[2];
    char Name[16]; // terminated by the reader
};

struct WADSlot {
    int32_t Used;
    char Header[12];
    WADEntry* Directory;
    int32_t EntryCount;
    FILE* File;
    int64_t FileSize;
    char PackageName[64]; // the file's base name, for the debug copies of its textures
};

QX_EXPORT int32_t WAD_Load(const char* path);
QX_EXPORT int32_t WAD_LoadTextureFromWAD(const char* name, D3DFORMAT format);
QX_EXPORT int32_t WAD_CloseAll();

namespace qx {

// What texture loads from the packages met, told once when a run of loads ends (a level asks
// for each of its textures).
struct WadProblems {
    ProblemTally Invalid, NotConverted, OutOfMemory, Overdrawn, DebugCopies;
    void Tell() const;
};

// WAD_LoadTextureFromWAD with its problems noted in `problems` rather than logged one by one.
int32_t LoadWadTexture(const char* name, D3DFORMAT format, WadProblems& problems);

} // namespace qx
