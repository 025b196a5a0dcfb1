#pragma once

// PAK archive family: open Quake-style packages and extract their entries for the loaders
// (PakArchives.cpp). Files a loader asks for and only a package holds are extracted into a
// private temporary folder of the library, removed again with the packages.
#include "device/Export.h"

#include <cstdint>
#include <cstdio>

struct PakEntry {
    char Name[56]; // "/" separated; terminated by the reader
    int32_t Offset;
    int32_t Length;
};

struct PakPackage {
    char Header[12];
    PakEntry* Directory;
    int32_t EntryCount;
    char Path[512];
    FILE* File;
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
