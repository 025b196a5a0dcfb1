#pragma once

// PAK archive family: open Quake-style packages and extract their entries for the loaders
// (PakArchives.cpp). Files a loader asks for and only a package holds are extracted into a
// private temporary folder of the library, removed again with the packages.
#include "device/Export.h"
#include "device/Log.h"

#include <cstdint>
#include <cstdio>

struct PakEntry {
    char Name[56]; // "/" separated; terminated by the reader
    uint32_t Offset;
    uint32_t Length;
};

struct PakPackage {
    char Header[12];
    PakEntry* Directory; // null for an empty directory
    int32_t EntryCount;
    char Path[512];
    FILE* File;
    int64_t FileSize;
};

struct PakSlot {
    int32_t Valid;
    PakPackage* Package;
    int32_t Used;
    int32_t Index;
};

struct PakTempFile {
    int32_t Package;
    int32_t Entry;
    char Path[512];
};

QX_EXPORT int32_t Archive_OpenPak(const char* path);
QX_EXPORT int32_t Archive_ClosePak(int32_t index);
QX_EXPORT int32_t Archive_CloseAll();
QX_EXPORT int32_t Archive_ExtractFileTo(char* name, const char* destination, int32_t asTemporary);
// path: a writable buffer of at least 256 characters.
QX_EXPORT int32_t Archive_TestPakFile(char* path);
QX_EXPORT int32_t Archive_RemoveTempFiles();

namespace qx {

struct TextureFileProblems;

// What extractions could not write, told once when a run of them ends (a level asks for each
// of its textures).
struct PakProblems {
    ProblemTally Unwritable, OutOfMemory, Overdrawn;
    void Tell() const;
};

// Archive_TestPakFile with its problems noted in `problems` rather than logged one by one.
int32_t TestPakFile(char* path, PakProblems& problems);

// A picture a level names, loaded as TextureFactory_LoadTextureFromFile under its path with
// the given colour key: a file Archive_TestPakFile extracted from stored bytes that an earlier
// extraction's texture was made from shares that texture.
int32_t LoadPackagedPicture(const char* path, uint32_t colourKey, TextureFileProblems& problems);

} // namespace qx
