#include "PakArchives.h"

#include "device/Paths.h"
#include "device/QxDevice.h"
#include "device/Tables.h"
#include "resources/Textures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qx {
namespace {

constexpr int32_t kEntrySize = 64;

// A package's entries by name in lower case, each name at its first entry: loaders ask for a
// file per texture of a level, and a package may hold tens of thousands.
using EntryNames = std::unordered_map<std::string, int32_t>;

// An entry's stored range, its offset and length.
using Range = uint64_t;

Range rangeOf(const PakEntry& entry) {
    return Range(entry.Offset) << 32 | entry.Length;
}

struct RangeTexture {
    uint32_t ColourKey;
    int32_t Id;
    IDirect3DTexture8* Texture; // what the record held when it was made
};

// What a package's extractions took from it. Many names may lead to one stored range: each
// range is written once, to a copy in the private folder that the names extracted there link
// to, and makes one texture that they share. Entries may also overlap without being the same
// range; the ranges extracted, each counted once, may come to no more than the package stores,
// as they do in any package that stores each entry once.
struct Extractions {
    std::unordered_map<Range, std::string> Copies;
    std::unordered_map<Range, RangeTexture> Textures;
    std::unordered_set<Range> Counted;
    int64_t CountedBytes = 0;
};

// A file extracted into the private folder: which package range it holds.
struct PrivateFile {
    int32_t Slot;
    Range Bytes;
};

struct PakArchives {
    Table<PakSlot> Slots;
    std::unordered_map<int32_t, EntryNames> NamesOf;           // by slot
    std::unordered_map<int32_t, Extractions> ExtractedOf;      // by slot
    std::unordered_map<std::string, PrivateFile> PrivateFiles; // by path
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

// Reads and checks the directory whole: every entry lies inside the file, every name ends. An
// empty directory is an empty package.
bool readDirectory(PakPackage& package) {
    const int64_t size = fileSize(package.File);
    unsigned char header[12];
    if (size < 12 || !readAt(package.File, 0, header, 12))
        return false;
    std::memcpy(package.Header, header, 12);
    package.FileSize = size;
    const int64_t offset = uint32_t(le32(header + 4)), length = uint32_t(le32(header + 8));
    if (std::memcmp(header, "PACK", 4) != 0 || length % kEntrySize != 0 || offset + length > size)
        return false;
    const int64_t count = length / kEntrySize;
    if (count == 0)
        return true;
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
        entry.Offset = uint32_t(le32(e + 56));
        entry.Length = uint32_t(le32(e + 60));
        if (int64_t(entry.Offset) + entry.Length > size)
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

// Forgets what the package's extractions took; the files extracted from it stay, their
// shared copies live on in their links.
void forgetExtractions(int32_t slot) {
    auto extracted = archives().ExtractedOf.find(slot);
    if (extracted == archives().ExtractedOf.end())
        return;
    for (const auto& [range, copy] : extracted->second.Copies)
        ::unlink(copy.c_str());
    archives().ExtractedOf.erase(extracted);
    std::erase_if(archives().PrivateFiles,
                  [&](const auto& file) { return file.second.Slot == slot; });
}

void freePackage(PakSlot& slot) {
    archives().NamesOf.erase(slot.Index);
    forgetExtractions(slot.Index);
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

// Counts the entry's range towards what the package's extractions take, once per range; false
// when that would come to more than the package stores.
bool countRange(int32_t slot, const PakPackage& package, const PakEntry& entry) {
    Extractions& extracted = archives().ExtractedOf[slot];
    if (extracted.Counted.contains(rangeOf(entry)))
        return true;
    if (extracted.CountedBytes + entry.Length > package.FileSize)
        return false;
    extracted.Counted.insert(rangeOf(entry));
    extracted.CountedBytes += entry.Length;
    return true;
}

// Writes the entry's bytes to a file already created; false (and noted) when they cannot be had.
bool copyEntry(const PakPackage& package, const PakEntry& entry, int destination,
               PakProblems& problems) {
    std::vector<char> bytes;
    try {
        bytes.resize(size_t(entry.Length));
    } catch (const std::bad_alloc&) {
        problems.OutOfMemory.Note(entry.Name);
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

// Writes the entry to a new file. privately: the destination is in the private folder, where
// an earlier file of that name is replaced; anywhere else it is created as the caller asked.
bool writeEntry(const PakPackage& package, const PakEntry& entry, const char* destination,
                bool privately, PakProblems& problems) {
    if (privately)
        ::unlink(destination);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (privately ? O_EXCL : O_TRUNC);
    const int file = ::open(destination, flags, 0644);
    if (file < 0) {
        problems.Unwritable.Note(destination);
        return false;
    }
    const bool copied = copyEntry(package, entry, file, problems);
    ::close(file);
    if (!copied) // a failed extraction leaves nothing behind that a loader could take for the file
        ::unlink(destination);
    return copied;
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
    for (auto& [slot, extracted] : archives().ExtractedOf)
        extracted.Copies.clear();
    archives().PrivateFiles.clear();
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

// The range's one copy in the private folder, written when it has none yet; null when it
// cannot be. The copies sit in a folder of their own, where no entry's bare name can reach.
const std::string* rangeCopy(int32_t slot, const PakPackage& package, const PakEntry& entry,
                             PakProblems& problems) {
    Extractions& extracted = archives().ExtractedOf[slot];
    if (auto known = extracted.Copies.find(rangeOf(entry)); known != extracted.Copies.end())
        return &known->second;
    if (privateFolder().empty())
        return nullptr;
    const std::string folder = privateFolder() + "/ranges";
    ::mkdir(folder.c_str(), 0700);
    std::string copy = folder + "/" + std::to_string(slot) + "-" + std::to_string(entry.Offset) +
                       "-" + std::to_string(entry.Length);
    if (!writeEntry(package, entry, copy.c_str(), true, problems))
        return nullptr;
    return &extracted.Copies.emplace(rangeOf(entry), std::move(copy)).first->second;
}

// Makes the destination in the private folder another name of the range's copy, so that the
// bytes are on disk once however many names lead to them; written out where no link can be
// made.
bool linkRange(int32_t slot, const PakPackage& package, const PakEntry& entry,
               const char* destination, PakProblems& problems) {
    const std::string* copy = rangeCopy(slot, package, entry, problems);
    if (!copy)
        return false;
    ::unlink(destination);
    if (::link(copy->c_str(), destination) == 0)
        return true;
    if (errno == EMLINK) // the copy has all the names it may: the next name starts another
        archives().ExtractedOf[slot].Copies.erase(rangeOf(entry));
    return writeEntry(package, entry, destination, true, problems);
}

// privately: the destination is in the private folder, where an earlier extraction of the
// same name is replaced; anywhere else the file is created as the caller asked.
int32_t extract(char* name, const char* destination, int32_t asTemporary, bool privately,
                PakProblems& problems) {
    if (archives().Slots.Count == 0)
        return 0;
    for (char* c = name; *c; ++c)
        if (*c == '\\')
            *c = '/';
    const char* wanted = name[0] == '/' ? name + 1 : name;
    bool written = false;
    try {
        const EntryMatch match = findEntry(wanted);
        if (match.Slot < 0)
            return 0;
        const PakPackage& package = *archives().Slots.Records[match.Slot].Package;
        const PakEntry& entry = package.Directory[match.Entry];
        if (!countRange(match.Slot, package, entry)) {
            problems.Overdrawn.Note(wanted);
            return 0;
        }
        if (privately)
            archives().PrivateFiles.erase(destination);
        written = privately ? linkRange(match.Slot, package, entry, destination, problems)
                            : writeEntry(package, entry, destination, false, problems);
        if (!written)
            return 0;
        if (privately)
            archives().PrivateFiles[destination] = {match.Slot, rangeOf(entry)};
        if (asTemporary) {
            PakTempFile temp{match.Slot, match.Entry, {}};
            std::snprintf(temp.Path, sizeof temp.Path, "%s", destination);
            archives().TempFiles.push_back(temp);
        }
        AddLog("PACK MANAGER : Extracted '%s' from package #%d (length : %u bytes)", wanted,
               match.Slot, entry.Length);
        return 1;
    } catch (const std::bad_alloc&) {
        if (written)
            ::unlink(destination);
        problems.OutOfMemory.Note(wanted);
        return 0;
    }
}

// Extracts the entry into the private folder under the bare name F and hands its path back
// in the caller's buffer.
bool extractPrivately(const char* entryName, const std::string& bareName, char* path,
                      PakProblems& problems) {
    const std::string& folder = privateFolder();
    if (folder.empty() || bareName.empty() || bareName == "." || bareName == "..")
        return false;
    const std::string destination = folder + "/" + bareName;
    if (destination.size() > 255)
        return false; // would not fit the caller's buffer
    char name[512];
    std::snprintf(name, sizeof name, "%s", entryName);
    if (!extract(name, destination.c_str(), 1, true, problems))
        return false;
    std::memcpy(path, destination.c_str(), destination.size() + 1);
    return true;
}

// The texture already made from the range, for a colour key, when its record still holds it.
int32_t madeFrom(const RangeTexture& made, uint32_t colourKey) {
    const TextureSlot* slot = UsedTexture(made.Id);
    return slot && slot->Texture == made.Texture && made.ColourKey == colourKey ? made.Id : 0;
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
    qx::PakProblems problems;
    const int32_t extracted = qx::extract(name, destination, asTemporary, false, problems);
    problems.Tell();
    return extracted;
}

int32_t Archive_TestPakFile(char* path) {
    qx::PakProblems problems;
    const int32_t result = qx::TestPakFile(path, problems);
    problems.Tell();
    return result;
}

int32_t Archive_RemoveTempFiles() {
    for (const PakTempFile& file : archives().TempFiles)
        ::unlink(file.Path);
    archives().TempFiles.clear();
    std::vector<PakTempFile>().swap(archives().TempFiles);
    // What TestPakFile extracted was temporary, and so are the copies its files linked to.
    for (auto& [slot, extracted] : archives().ExtractedOf) {
        for (const auto& [range, copy] : extracted.Copies)
            ::unlink(copy.c_str());
        extracted.Copies.clear();
    }
    archives().PrivateFiles.clear();
    return 1;
}

void qx::PakProblems::Tell() const {
    Unwritable.Tell("PACK MANAGER : Couldn't open the destination file '%s' for the package "
                    "extraction. Probably access denied.",
                    Unwritable.First());
    OutOfMemory.Tell("PACK MANAGER : Problem !! Out of Memory !");
    Overdrawn.Tell("PACK MANAGER : Entry '%s' not extracted: the package's entries overlap, and "
                   "extracting it would write more than the package stores",
                   Overdrawn.First());
}

int32_t qx::TestPakFile(char* path, PakProblems& problems) {
    if (!path)
        return 1;
    if (FileExists(path))
        return 0;
    const std::string bareName = GetFileNamePart(path);
    for (char* c = path; *c; ++c)
        if (*c == '\\')
            *c = '/';
    if (!extractPrivately(path, bareName, path, problems))
        extractPrivately(bareName.c_str(), bareName, path, problems);
    return 1;
}

int32_t qx::LoadPackagedPicture(const char* path, uint32_t colourKey,
                                TextureFileProblems& problems) {
    const auto extracted = archives().PrivateFiles.find(path);
    // A name or file the table knows already goes by the table's own rules.
    if (extracted == archives().PrivateFiles.end() ||
        TextureFactory_IsAlreadyLoaded(path, nullptr) ||
        TextureFactory_IsAlreadyLoaded(nullptr, path))
        return LoadTextureFile(path, path, -1, -1, colourKey, 1, problems);
    const PrivateFile from = extracted->second;
    // Taken before anything is made, so that nothing made goes unremembered.
    RangeTexture& made = archives().ExtractedOf[from.Slot].Textures[from.Bytes];
    if (const int32_t source = madeFrom(made, colourKey)) {
        const int32_t id = ShareTexture(source, path);
        if (!id)
            problems.OutOfMemory.Note(path);
        else
            CopyText(TheTextures.Textures.Records[id].FileName, path);
        return id;
    }
    const int32_t id = LoadTextureFile(path, path, -1, -1, colourKey, 1, problems);
    if (const TextureSlot* slot = UsedTexture(id))
        made = {colourKey, id, slot->Texture};
    return id;
}
