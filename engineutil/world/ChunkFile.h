#pragma once

// The library's chunked model file and a small growable array (ChunkFile.cpp). Internal
// building blocks: no export uses them.
#include "D3D8.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace qx {

// "QXMO" read as a little-endian 32-bit value.
constexpr uint32_t kChunkFileMagic = 0x51584D4Fu;

enum ChunkFileError : int32_t {
    kChunkNoError = 0,
    kChunkWrongMagic = 1,
    kChunkNoDirectory = -1,
    kChunkNoFurtherChunk = 2,
};

struct ChunkEntry {
    uint32_t Kind;
    uint32_t Offset;
    uint32_t Reserved;
};

struct ChunkFile {
    FILE* File;
    ChunkEntry* Directory;
    int32_t ChunkCount;
    int32_t CurrentChunk;
    int64_t Size; // of a file opened for reading: no read goes past it
};

// Each makes the new context the current one; nullptr when the file cannot be had.
ChunkFile* CreateChunkFile();
ChunkFile* OpenChunkFileForWriting(const char* path);
ChunkFile* OpenChunkFileForReading(const char* path);
void FreeChunkFile(ChunkFile* file);

// On the current context. A read past the end of the file fails and fills nothing.
const ChunkEntry* NextChunk();
const ChunkEntry* SeekChunk(int32_t index);
bool ReadChunkByte(uint8_t& value);
bool ReadChunkBytes(void* destination, size_t length);
bool ReadChunk16(uint16_t& value);
bool ReadChunk32(uint32_t& value);
bool ReadChunkSingle(float& value);
bool WriteChunkByte(uint8_t value);
bool WriteChunkBytes(const void* source, size_t length);
bool WriteChunk16(uint16_t value);
bool WriteChunk32(uint32_t value);
bool WriteChunkSingle(float value);
int32_t ChunkFileErrorCode();

// What the model loader counts of a chunk file.
struct ChunkModelCounts {
    int32_t Elements24;  // kind 0x1001
    int32_t Triangles;   // kind 0x3001
    int32_t Elements284; // kind 0x4001
    int32_t Flags;       // bit 0: 32-bit indices
    ChunkFile* File;
};

// nullptr for no path, a missing file or a file whose counts do not fit in it (logged).
// FreeChunkModelCounts frees the record and its context.
ChunkModelCounts* LoadChunkModelCounts(const char* path);
void FreeChunkModelCounts(ChunkModelCounts* counts);

// A growable array of elements held by value or of pointers held by reference.
struct ArrayList {
    int32_t ByReference;
    unsigned char* Storage;
    int32_t ElementSize; // a pointer's size when by reference
    int32_t Count;
    int32_t Capacity;
};

void InitialiseArrayList(ArrayList& list, bool byReference, int32_t elementSize);
// element: the value's address, or the pointer itself by reference.
HRESULT AppendToArrayList(ArrayList& list, const void* element);
// The stored pointer by reference, else element i's address; nullptr outside the list.
void* ArrayListElement(const ArrayList& list, int32_t index);
bool ArrayListContains(const ArrayList& list, const void* element);
void FreeArrayList(ArrayList& list);

} // namespace qx
