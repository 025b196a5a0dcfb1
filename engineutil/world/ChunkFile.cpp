/*
 * Reads and writes a binary file made of a 12-byte header, a directory of 12-byte entries and the
 * chunks they point to, with all numbers little-endian. All stream calls work on one shared
 * current context, which creating or opening a context replaces and freeing it clears. Opening for
 * reading loads the whole directory, after which NextChunk or SeekChunk places the read position
 * and the ReadChunk functions take values from there. The model loader walks a file this way and
 * keeps only element counts. A separate growable array follows at the end.
 */
#include "ChunkFile.h"

#include "PakArchives.h"

#include "device/Paths.h"
#include "device/QxDevice.h"

#include <cstdlib>
#include <cstring>

namespace qx {
namespace {

// The context used by each read, write and seek. It does not own the context: whoever created it
// still has to free it.
ChunkFile* current = nullptr;
// Holds the last error recorded and is not cleared by later successes. After a complete walk
// through the chunks it reads kChunkNoFurtherChunk.
int32_t errorCode = kChunkNoError;

// Takes over the file handle and closes it if the context cannot be allocated. Zeroed memory gives
// a null directory, no chunks and a size of 0, and that size makes reads fail on a context opened
// for writing.
ChunkFile* newContext(FILE* file) {
    auto* context = static_cast<ChunkFile*>(std::calloc(1, sizeof(ChunkFile)));
    if (!context) {
        if (file)
            std::fclose(file);
        return nullptr;
    }
    context->File = file;
    current = context;
    return context;
}

int64_t position() {
    return current && current->File ? int64_t(std::ftell(current->File)) : -1;
}

// Bytes left from the read position to the end of the file.
int64_t remaining() {
    const int64_t at = position();
    return at < 0 ? 0 : current->Size - at;
}

// An offset equal to the size is accepted; it leaves the position at the end, where any read of a
// byte or more then fails.
bool seekTo(uint32_t offset) {
    return current && current->File && int64_t(offset) <= current->Size &&
           std::fseek(current->File, long(offset), SEEK_SET) == 0;
}

// Reads through the current context, so file must be that context, as it is right after
// newContext. On failure the partly filled directory stays attached for FreeChunkFile to release.
bool readDirectory(ChunkFile& file) {
    uint32_t magic = 0, count = 0, offset = 0;
    if (!ReadChunk32(magic) || magic != kChunkFileMagic) {
        errorCode = kChunkWrongMagic;
        return false;
    }
    // The sum is done in 64 bits because count * 12 can exceed 32. In a 100-byte file with the
    // directory at 64, 3 entries end exactly at 100 and pass, while 4 would end at 112 and fail.
    if (!ReadChunk32(count) || !ReadChunk32(offset) || count > uint32_t(INT32_MAX) ||
        int64_t(offset) + int64_t(count) * 12 > file.Size)
        return false;
    // At least one entry is allocated, so an empty file still has a directory and NextChunk
    // reports no further chunk instead of a missing directory.
    file.Directory = static_cast<ChunkEntry*>(std::calloc(count ? count : 1, sizeof(ChunkEntry)));
    if (!file.Directory || !seekTo(offset))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        ChunkEntry& entry = file.Directory[i];
        if (!ReadChunk32(entry.Kind) || !ReadChunk32(entry.Offset) || !ReadChunk32(entry.Reserved))
            return false;
    }
    file.ChunkCount = int32_t(count);
    return true;
}

// Skips count elements of the given size, refusing a count the rest of the file cannot hold.
bool skipElements(uint32_t count, int64_t elementSize) {
    const int64_t bytes = int64_t(count) * elementSize;
    return bytes <= remaining() && std::fseek(current->File, long(bytes), SEEK_CUR) == 0;
}

// Reads a chunk's leading count and skips its contents to prove that they fit. A second chunk of
// the same kind replaces the earlier count rather than adding to it, and unknown kinds are
// accepted unread.
bool readModelChunk(const ChunkEntry& entry, ChunkModelCounts& counts) {
    uint32_t n = 0, flag = 0;
    switch (entry.Kind) {
    case 0x1001:
        if (!ReadChunk32(n) || n > uint32_t(INT32_MAX) || !skipElements(n, 24))
            return false;
        counts.Elements24 = int32_t(n);
        return true;
    case 0x2000:
        return ReadChunk32(n);
    case 0x3001:
        if (!ReadChunk32(n) || !ReadChunk32(flag) || n > uint32_t(INT32_MAX) ||
            !skipElements(n, flag ? 12 : 6))
            return false;
        counts.Triangles = int32_t(n);
        if (flag)
            counts.Flags |= 1;
        return true;
    case 0x4001:
        if (!ReadChunk32(n) || n > uint32_t(INT32_MAX) || !skipElements(n, 284))
            return false;
        counts.Elements284 = int32_t(n);
        return true;
    default:
        return true;
    }
}

} // namespace

ChunkFile* CreateChunkFile() {
    return newContext(nullptr);
}

// Uses the path as given, whereas reading passes it through ResolvePath first.
ChunkFile* OpenChunkFileForWriting(const char* path) {
    FILE* file = path ? std::fopen(path, "wb") : nullptr;
    return file ? newContext(file) : nullptr;
}

ChunkFile* OpenChunkFileForReading(const char* path) {
    FILE* file = path ? std::fopen(ResolvePath(path).c_str(), "rb") : nullptr;
    if (!file)
        return nullptr;
    ChunkFile* context = newContext(file);
    if (!context)
        return nullptr;
    // The size must be known before readDirectory, because reads are bounded by it and with 0 even
    // the magic would be refused.
    if (std::fseek(file, 0, SEEK_END) == 0)
        context->Size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (!readDirectory(*context)) {
        // This also clears the current context; one that was current before the attempt is not put
        // back.
        FreeChunkFile(context);
        return nullptr;
    }
    return context;
}

void FreeChunkFile(ChunkFile* file) {
    if (!file)
        return;
    if (file->File)
        std::fclose(file->File);
    std::free(file->Directory);
    if (current == file)
        current = nullptr;
    std::free(file);
}

// Returns the next entry with the read position at its chunk. The entry belongs to the context and
// is valid until that is freed.
const ChunkEntry* NextChunk() {
    if (!current || !current->Directory) {
        errorCode = kChunkNoDirectory;
        return nullptr;
    }
    if (current->CurrentChunk >= current->ChunkCount) {
        errorCode = kChunkNoFurtherChunk;
        return nullptr;
    }
    // The cursor advances before the seek, so an entry whose seek fails is not tried again.
    const ChunkEntry* entry = &current->Directory[current->CurrentChunk++];
    return seekTo(entry->Offset) ? entry : nullptr;
}

// Leaves CurrentChunk alone, so a walk with NextChunk resumes where it was. An index out of range
// gives nullptr without recording an error.
const ChunkEntry* SeekChunk(int32_t index) {
    if (!current || !current->Directory) {
        errorCode = kChunkNoDirectory;
        return nullptr;
    }
    if (index < 0 || index >= current->ChunkCount)
        return nullptr;
    const ChunkEntry* entry = &current->Directory[index];
    return seekTo(entry->Offset) ? entry : nullptr;
}

bool ReadChunkBytes(void* destination, size_t length) {
    // The whole length is checked first, so a request that is too long is refused without moving
    // the read position.
    if (!current || !current->File || int64_t(length) > remaining())
        return false;
    return std::fread(destination, 1, length, current->File) == length;
}

bool ReadChunkByte(uint8_t& value) {
    return ReadChunkBytes(&value, 1);
}

bool ReadChunk16(uint16_t& value) {
    uint8_t b[2];
    if (!ReadChunkBytes(b, 2))
        return false;
    value = uint16_t(b[0] | b[1] << 8);
    return true;
}

bool ReadChunk32(uint32_t& value) {
    uint8_t b[4];
    if (!ReadChunkBytes(b, 4))
        return false;
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool ReadChunkSingle(float& value) {
    uint32_t bits;
    if (!ReadChunk32(bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool WriteChunkBytes(const void* source, size_t length) {
    return current && current->File && std::fwrite(source, 1, length, current->File) == length;
}

bool WriteChunkByte(uint8_t value) {
    return WriteChunkBytes(&value, 1);
}

bool WriteChunk16(uint16_t value) {
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    return WriteChunkBytes(b, 2);
}

bool WriteChunk32(uint32_t value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                          uint8_t(value >> 24)};
    return WriteChunkBytes(b, 4);
}

bool WriteChunkSingle(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteChunk32(bits);
}

int32_t ChunkFileErrorCode() {
    return errorCode;
}

// On success the file stays open and current, and the returned record owns it.
ChunkModelCounts* LoadChunkModelCounts(const char* path) {
    if (!path)
        return nullptr;
    // The archive call gets a local copy and the file is opened by whatever that holds afterwards,
    // so the caller's string stays intact for the log. Paths over 511 characters are cut.
    char usable[512];
    std::snprintf(usable, sizeof usable, "%s", path);
    Archive_TestPakFile(usable);
    ChunkFile* file = OpenChunkFileForReading(usable);
    if (!file)
        return nullptr;
    auto* counts = static_cast<ChunkModelCounts*>(std::calloc(1, sizeof(ChunkModelCounts)));
    if (!counts) {
        FreeChunkFile(file);
        return nullptr;
    }
    counts->File = file;
    while (const ChunkEntry* entry = NextChunk())
        if (!readModelChunk(*entry, *counts)) {
            // NextChunk has already advanced the cursor, hence the minus 1. The message must come
            // before the free, which destroys the context it reads.
            AddLog("CHUNKFILE : '%s' : chunk %d doesn't fit in the file", path,
                   file->CurrentChunk - 1);
            FreeChunkModelCounts(counts);
            return nullptr;
        }
    return counts;
}

void FreeChunkModelCounts(ChunkModelCounts* counts) {
    if (!counts)
        return;
    FreeChunkFile(counts->File);
    std::free(counts);
}

// Overwrites all fields without freeing, so a list that already holds storage must go through
// FreeArrayList first.
void InitialiseArrayList(ArrayList& list, bool byReference, int32_t elementSize) {
    list = ArrayList{byReference, nullptr, byReference ? int32_t(sizeof(void*)) : elementSize, 0,
                     0};
}

// Capacity goes 16, 32, 64 and so on. If growing fails, the old storage and count are unchanged.
HRESULT AppendToArrayList(ArrayList& list, const void* element) {
    if (list.ElementSize <= 0)
        return E_FAIL;
    if (list.Count == list.Capacity) {
        // Refuses before the doubling could overflow a 32-bit integer.
        if (list.Capacity > INT32_MAX / 2)
            return E_OUTOFMEMORY;
        const int32_t capacity = list.Capacity ? list.Capacity * 2 : 16;
        auto* storage = static_cast<unsigned char*>(
            std::malloc(size_t(capacity) * size_t(list.ElementSize)));
        if (!storage)
            return E_OUTOFMEMORY;
        if (list.Storage)
            std::memcpy(storage, list.Storage, size_t(list.Count) * size_t(list.ElementSize));
        std::free(list.Storage);
        list.Storage = storage;
        list.Capacity = capacity;
    }
    unsigned char* slot = list.Storage + size_t(list.Count) * size_t(list.ElementSize);
    // By reference, the pointer value itself is stored, so the bytes are copied from the
    // parameter's own address.
    if (list.ByReference)
        std::memcpy(slot, &element, sizeof element);
    else
        std::memcpy(slot, element, size_t(list.ElementSize));
    ++list.Count;
    return S_OK;
}

// For elements held by value the result points into the storage, so an append that grows the list
// invalidates it.
void* ArrayListElement(const ArrayList& list, int32_t index) {
    if (index < 0 || index >= list.Count)
        return nullptr;
    unsigned char* slot = list.Storage + size_t(index) * size_t(list.ElementSize);
    if (!list.ByReference)
        return slot;
    void* pointer;
    std::memcpy(&pointer, slot, sizeof pointer);
    return pointer;
}

// A linear search. Values are compared byte by byte, so padding inside a struct counts too.
bool ArrayListContains(const ArrayList& list, const void* element) {
    for (int32_t i = 0; i < list.Count; ++i) {
        const void* stored = ArrayListElement(list, i);
        if (list.ByReference ? stored == element
                             : std::memcmp(stored, element, size_t(list.ElementSize)) == 0)
            return true;
    }
    return false;
}

// The element size and mode survive, so the emptied list can be appended to again.
void FreeArrayList(ArrayList& list) {
    std::free(list.Storage);
    list.Storage = nullptr;
    list.Count = list.Capacity = 0;
}

} // namespace qx
