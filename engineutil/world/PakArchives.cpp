#include "PakArchives.h"

#include "device/Paths.h"
#include "device/QxDevice.h"
#include "device/Tables.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx {
namespace {

constexpr int32_t kEntrySize = 64;

// A package's entries by name in lower case, each name at its first entry: loaders ask for a
// file per texture of a level, and a package may hold tens of thousands.
using EntryNames = std::unordered_map<std::string, int32_t>;

struct PakArchives {
    Table<PakSlot> Slots;
    std::unordered_map<int32_t, EntryNames> NamesOf; // by slot
    std::vector<PakTempFile> TempFiles;
    std::string PrivateFolder; // where TestPakFile extracts; made on first use
    ~PakArchives();
};

PakArchives& archives() {
    static PakArchives state;
    return state;
}

int32_t le32(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

int64_t fileSize(FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    return size < 0 ? -1 : int64_t(size);
}

bool readAt(FILE* file, int64_t offset, void* destination, size_t length) {
    return std::fseek(file, long(offset), SEEK_SET) == 0 &&
           std::fread(destination, 1, length, file) == length;
}

// Reads and checks the directory whole: every entry lies inside the file, every name ends.
bool readDirectory(PakPackage& package) {
    const int64_t size = fileSize(package.File);
    unsigned char header[12];
    if (size < 12 || !readAt(package.File, 0, header, 12))
        return false;
    std::memcpy(package.Header, header, 12);
    const int64_t offset = uint32_t(le32(header + 4)), length = uint32_t(le32(header + 8));
    if (std::memcmp(header, "PACK", 4) != 0 || length <= 0 || length % kEntrySize != 0 ||
        offset + length > size)
        return false;
    const int64_t count = length / kEntrySize;
    std::vector<unsigned char> raw(static_cast<size_t>(length));
    if (!readAt(package.File, offset, raw.data(), raw.size()))
        return false;
    package.Directory = static_cast<PakEntry*>(std::calloc(size_t(count), sizeof(PakEntry)));
    if (!package.Directory)
        return false;
    package.EntryCount = int32_t(count);
    for (int64_t i = 0; i < count; ++i) {
        const unsigned char* e = raw.data() + i * kEntrySize;
        PakEntry& entry = package.Directory[i];
        std::memcpy(entry.Name, e, sizeof entry.Name);
        entry.Name[sizeof entry.Name - 1] = 0;
        entry.Offset = le32(e + 56);
        entry.Length = le32(e + 60);
        if (entry.Offset < 0 || entry.Length < 0 || int64_t(entry.Offset) + entry.Length > size)
            return false;
    }
    return true;
}

// False when memory runs out.
bool indexEntries(int32_t slot) {
    try {
        const PakPackage& package = *archives().Slots.Records[slot].Package;
        EntryNames& names = archives().NamesOf[slot];
        names.clear();
        for (int32_t e = 0; e < package.EntryCount; ++e)
            names.emplace(LowerCaseName(package.Directory[e].Name), e);
        return true;
    } catch (const std::bad_alloc&) {
        archives().NamesOf.erase(slot);
        return false;
    }
}

void freePackage(PakSlot& slot) {
    archives().NamesOf.erase(slot.Index);
    if (PakPackage* package = slot.Package) {
        if (package->File)
            std::fclose(package->File);
        std::free(package->Directory);
        std::free(package);
    }
    slot.Package = nullptr;
    slot.Valid = 0;
    slot.Used = 0;
}

struct EntryMatch {
    int32_t Slot = -1;
    int32_t Entry = -1;
};

EntryMatch findEntry(const char* name) {
    const std::string wanted = LowerCaseName(name);
    for (int32_t s = 0; s < archives().Slots.Count; ++s) {
        const PakSlot& slot = archives().Slots.Records[s];
        if (!slot.Used || !slot.Valid || !slot.Package)
            continue;
        auto names = archives().NamesOf.find(s);
        if (names == archives().NamesOf.end())
            continue;
        if (auto found = names->second.find(wanted); found != names->second.end())
            return {s, found->second};
    }
    return {};
}

// Writes the entry's bytes to a file already created; false (and logged) when they cannot
// be had.
bool copyEntry(const PakPackage& package, const PakEntry& entry, int destination) {
    if (entry.Length <= 0) {
        AddLog("PACK MANAGER : Problem !! Entry with less than 0 byte");
        return false;
    }
    std::vector<char> bytes;
    try {
        bytes.resize(size_t(entry.Length));
    } catch (const std::bad_alloc&) {
        AddLog("PACK MANAGER : Problem !! Out of Memory !");
        return false;
    }
    if (!readAt(package.File, entry.Offset, bytes.data(), bytes.size()))
        return false;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(destination, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            return false;
        written += size_t(n);
    }
    return true;
}

void forgetTempFilesIn(const std::string& folder) {
    std::erase_if(archives().TempFiles, [&](const PakTempFile& file) {
        return std::strncmp(file.Path, folder.c_str(), folder.size()) == 0;
    });
}

// Removes the private extraction folder with everything extracted into it.
void removePrivateFolder() {
    std::string& folder = archives().PrivateFolder;
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    forgetTempFilesIn(folder + "/");
    folder.clear();
}

PakArchives::~PakArchives() {
    removePrivateFolder();
}

const std::string& privateFolder() {
    std::string& folder = archives().PrivateFolder;
    if (folder.empty()) {
        std::error_code error;
        std::string pattern =
            (std::filesystem::temp_directory_path(error) / "qxutil32-pak-XXXXXX").string();
        if (!error && ::mkdtemp(pattern.data()))
            folder = pattern;
    }
    return folder;
}

// privately: the destination is in the private folder, where an earlier extraction of the
// same name is replaced; anywhere else the file is created as the caller asked.
int32_t extract(char* name, const char* destination, int32_t asTemporary, bool privately) {
    if (archives().Slots.Count == 0)
        return 0;
    for (char* c = name; *c; ++c)
        if (*c == '\\')
            *c = '/';
    const char* wanted = name[0] == '/' ? name + 1 : name;
    const EntryMatch match = findEntry(wanted);
    if (match.Slot < 0)
        return 0;
    const PakPackage& package = *archives().Slots.Records[match.Slot].Package;
    const PakEntry& entry = package.Directory[match.Entry];
    if (privately)
        ::unlink(destination);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (privately ? O_EXCL : O_TRUNC);
    const int file = ::open(destination, flags, 0644);
    if (file < 0) {
        AddLog("PACK MANAGER : Couldn't open the destination file '%s' for the package "
               "extraction. Probably access denied.",
               destination);
        return 0;
    }
    const bool copied = copyEntry(package, entry, file);
    ::close(file);
    if (!copied) {
        // A failed extraction leaves nothing behind that a loader could take for the file.
        ::unlink(destination);
        return 0;
    }
    if (asTemporary) {
        PakTempFile temp{match.Slot, match.Entry, {}};
        std::snprintf(temp.Path, sizeof temp.Path, "%s", destination);
        archives().TempFiles.push_back(temp);
    }
    AddLog("PACK MANAGER : Extracted '%s' from package #%d (length : %d bytes)", wanted,
           match.Slot, entry.Length);
    return 1;
}

// Extracts the entry into the private folder under the bare name F and hands its path back
// in the caller's buffer.
bool extractPrivately(const char* entryName, const std::string& bareName, char* path) {
    const std::string& folder = privateFolder();
    if (folder.empty() || bareName.empty() || bareName == "." || bareName == "..")
        return false;
    const std::string destination = folder + "/" + bareName;
    if (destination.size() > 255)
        return false; // would not fit the caller's buffer
    char name[512];
    std::snprintf(name, sizeof name, "%s", entryName);
    if (!extract(name, destination.c_str(), 1, true))
        return false;
    std::memcpy(path, destination.c_str(), destination.size() + 1);
    return true;
}

} // namespace
} // namespace qx

using qx::archives;

int32_t Archive_OpenPak(const char* path) {
    std::string found;
    FILE* file = nullptr;
    if (path && qx::FindFile(path, found, nullptr))
        file = std::fopen(qx::ResolvePath(found.c_str()).c_str(), "rb");
    if (!file) {
        AddLog("PACK MANAGER : The package '%s' hasn't been found.", path ? path : "");
        return 0;
    }
    auto* package = static_cast<PakPackage*>(std::calloc(1, sizeof(PakPackage)));
    const int32_t index = package ? archives().Slots.Take() : -1;
    if (index < 0) {
        std::free(package);
        std::fclose(file);
        return 0;
    }
    PakSlot& slot = archives().Slots.Records[index];
    slot = PakSlot{1, package, 1, index};
    package->File = file;
    std::snprintf(package->Path, sizeof package->Path, "%s", path);
    if (qx::readDirectory(*package) && qx::indexEntries(index))
        return index;
    qx::freePackage(slot);
    AddLog("PACK MANAGER : The file '%s' isn't a valid PAK file", path);
    return 0;
}

int32_t Archive_ClosePak(int32_t index) {
    if (!archives().Slots.InRange(index)) {
        AddLog("PACK MANAGER : Archive_ClosePak : Index out of range -> %d", index);
        return 0;
    }
    qx::freePackage(archives().Slots.Records[index]);
    archives().Slots.Freed(index);
    return 0;
}

int32_t Archive_CloseAll() {
    for (int32_t i = 0; i < archives().Slots.Count; ++i)
        if (archives().Slots.Records[i].Used)
            Archive_ClosePak(i);
    archives().Slots.Free();
    qx::removePrivateFolder();
    return 1;
}

int32_t Archive_ExtractFileTo(char* name, const char* destination, int32_t asTemporary) {
    if (!name || !destination)
        return 0;
    return qx::extract(name, destination, asTemporary, false);
}

int32_t Archive_TestPakFile(char* path) {
    if (!path)
        return 1;
    if (qx::FileExists(path))
        return 0;
    const std::string bareName = qx::GetFileNamePart(path);
    for (char* c = path; *c; ++c)
        if (*c == '\\')
            *c = '/';
    if (!qx::extractPrivately(path, bareName, path))
        qx::extractPrivately(bareName.c_str(), bareName, path);
    return 1;
}

int32_t Archive_RemoveTempFiles() {
    for (const PakTempFile& file : archives().TempFiles)
        ::unlink(file.Path);
    archives().TempFiles.clear();
    std::vector<PakTempFile>().swap(archives().TempFiles);
    return 1;
}
