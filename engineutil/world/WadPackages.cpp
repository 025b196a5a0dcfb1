#include "WadPackages.h"

#include "device/DebugFiles.h"
#include "device/DeviceState.h"
#include "device/Paths.h"
#include "device/QxDevice.h"
#include "device/Tables.h"
#include "resources/Textures.h"

#include "D3DXTexture.h"
#include "Image.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx {
namespace {

constexpr int kEntrySize = 32;
constexpr uint8_t kMipTexture = 0x43;
constexpr int32_t kLargestSide = 8192;
constexpr uint32_t kDefaultLevelKey = 0xFF0000FFu;

Table<WADSlot>& packages() {
    static Table<WADSlot> table;
    return table;
}

// Each package's textures by name in lower case, each name at its first entry, keyed by the
// package's directory: a level asks for each of its textures, and a package may hold tens of
// thousands of entries.
using TextureNames = std::unordered_map<std::string, int32_t>;

std::unordered_map<const WADEntry*, TextureNames>& texturesOf() {
    static std::unordered_map<const WADEntry*, TextureNames> names;
    return names;
}

struct MadeTexture {
    D3DFORMAT Format;
    uint32_t ColourKey;
    int32_t Id;
    IDirect3DTexture8* Texture; // what the record held when it was made
};

// What a package's textures were made from, keyed like texturesOf(). Names whose entries lead
// to the same texels (mip level 0 at one place, of one size) share one texture. Texels read
// from different places may come to no more than the package stores, as in any package that
// stores each texture once: entries' headers may point into each other's texels.
struct MadeTextures {
    std::unordered_map<uint64_t, MadeTexture> ByTexels;
    int64_t Texels = 0;
};

std::unordered_map<const WADEntry*, MadeTextures>& madeOf() {
    static std::unordered_map<const WADEntry*, MadeTextures> made;
    return made;
}

int32_t le32(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

bool readAt(const WADSlot& slot, int64_t offset, void* destination, size_t length) {
    return offset >= 0 && offset + int64_t(length) <= slot.FileSize &&
           std::fseek(slot.File, long(offset), SEEK_SET) == 0 &&
           std::fread(destination, 1, length, slot.File) == length;
}

void closeSlot(WADSlot& slot) {
    texturesOf().erase(slot.Directory);
    madeOf().erase(slot.Directory);
    if (slot.File)
        std::fclose(slot.File);
    std::free(slot.Directory);
    slot = WADSlot{};
}

bool readDirectory(WADSlot& slot) {
    unsigned char header[12];
    if (!readAt(slot, 0, header, 12) || std::memcmp(header, "WAD3", 4) != 0)
        return false;
    std::memcpy(slot.Header, header, 12);
    const int64_t count = le32(header + 4), offset = le32(header + 8);
    if (count < 0 || offset < 0 || offset + count * kEntrySize > slot.FileSize)
        return false;
    std::vector<unsigned char> raw(static_cast<size_t>(count * kEntrySize));
    slot.Directory = static_cast<WADEntry*>(std::calloc(size_t(count ? count : 1), sizeof(WADEntry)));
    if (!slot.Directory || !readAt(slot, offset, raw.data(), raw.size()))
        return false;
    for (int64_t i = 0; i < count; ++i) {
        const unsigned char* e = raw.data() + i * kEntrySize;
        WADEntry& entry = slot.Directory[i];
        entry.FilePosition = le32(e);
        entry.DiskSize = le32(e + 4);
        entry.Size = le32(e + 8);
        entry.Type = e[12];
        entry.Compression = e[13];
        std::memcpy(entry.Name, e + 16, 16);
        entry.Name[15] = 0;
    }
    slot.EntryCount = int32_t(count);
    return true;
}

struct FoundEntry {
    const WADSlot* Slot = nullptr;
    const WADEntry* Entry = nullptr;
};

// Only uncompressed mip textures are textures; other entries are passed over. False when
// memory runs out.
bool indexTextures(const WADSlot& slot) {
    try {
        TextureNames& names = texturesOf()[slot.Directory];
        for (int32_t e = 0; e < slot.EntryCount; ++e) {
            const WADEntry& entry = slot.Directory[e];
            if (entry.Type == kMipTexture && entry.Compression == 0)
                names.emplace(LowerCaseName(entry.Name), e);
        }
        return true;
    } catch (const std::bad_alloc&) {
        texturesOf().erase(slot.Directory);
        return false;
    }
}

FoundEntry findTexture(const char* name) {
    const std::string wanted = LowerCaseName(name);
    for (int32_t s = 0; s < packages().Count; ++s) {
        const WADSlot& slot = packages().Records[s];
        if (!slot.Used)
            continue;
        auto names = texturesOf().find(slot.Directory);
        if (names == texturesOf().end())
            continue;
        if (auto found = names->second.find(wanted); found != names->second.end())
            return {&slot, &slot.Directory[found->second]};
    }
    return {};
}

// Where a texture's texels lie, every place inside its entry.
struct MipHeader {
    int32_t Width = 0, Height = 0;
    int64_t Mip0 = 0, PaletteAt = 0;
    int Colours = 0;

    int64_t Pixels() const { return int64_t(Width) * Height; }
    // Mip level 0's place and size, which the texels follow from (sides up to 8,192 take 14
    // bits each; places inside a file of up to 64 GiB the rest).
    uint64_t TexelsKey() const {
        return uint64_t(Mip0) << 28 | uint64_t(Width) << 14 | uint64_t(Height);
    }
};

bool readMipHeader(const WADSlot& slot, const WADEntry& entry, MipHeader& mip) {
    const int64_t start = entry.FilePosition, end = start + int64_t(uint32_t(entry.DiskSize));
    unsigned char header[40];
    if (end > slot.FileSize || end < start + 40 || !readAt(slot, start, header, 40))
        return false;
    mip.Width = le32(header + 16);
    mip.Height = le32(header + 20);
    mip.Mip0 = start + int64_t(uint32_t(le32(header + 24)));
    if (mip.Width < 1 || mip.Height < 1 || mip.Width > kLargestSide || mip.Height > kLargestSide)
        return false;
    const int64_t pixels = mip.Pixels();
    mip.PaletteAt = mip.Mip0 + pixels + pixels / 4 + pixels / 16 + pixels / 64;
    unsigned char countBytes[2];
    if (mip.PaletteAt + 2 > end || !readAt(slot, mip.PaletteAt, countBytes, 2))
        return false;
    mip.Colours = std::min(256, countBytes[0] | countBytes[1] << 8);
    return mip.PaletteAt + 2 + mip.Colours * 3 <= end;
}

struct MipTexture {
    int32_t Width = 0, Height = 0;
    std::vector<uint32_t> Texels; // A8R8G8B8
};

// Reads mip level 0 and the palette into texels, the colour key's palette entry transparent.
bool readMipTexture(const WADSlot& slot, const MipHeader& mip, uint32_t colourKey,
                    MipTexture& texture) {
    unsigned char palette[256 * 3] = {};
    if (!readAt(slot, mip.PaletteAt + 2, palette, size_t(mip.Colours) * 3))
        return false;
    std::vector<unsigned char> indices(static_cast<size_t>(mip.Pixels()));
    if (!readAt(slot, mip.Mip0, indices.data(), indices.size()))
        return false;
    int transparent = -1;
    for (int i = 0; i < mip.Colours && transparent < 0; ++i)
        if ((uint32_t(palette[3 * i]) << 16 | uint32_t(palette[3 * i + 1]) << 8 |
             palette[3 * i + 2]) == (colourKey & 0xFFFFFFu))
            transparent = i;
    texture.Width = mip.Width;
    texture.Height = mip.Height;
    texture.Texels.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        const unsigned char* c = palette + 3 * indices[i];
        const uint32_t alpha = indices[i] == transparent ? 0u : 0xFF000000u;
        texture.Texels[i] = alpha | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    return true;
}

enum class Upload { Done, TexelsNotLoaded, NotMade, OutOfMemory };

// A texture with a full mip chain, level 0 from the texels. One whose texels did not load is
// kept (TexelsNotLoaded); one that memory ran out for is not.
Upload uploadTexture(const MipTexture& source, D3DFORMAT format, IDirect3DTexture8** texture) {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device)
        return Upload::NotMade;
    UINT width = UINT(source.Width), height = UINT(source.Height), levels = 0;
    HRESULT hr =
        D3DXCheckTextureRequirements(device, &width, &height, &levels, 0, &format, D3DPOOL_MANAGED);
    if (SUCCEEDED(hr))
        hr = D3DXCreateTexture(device, width, height, 0, 0, format, D3DPOOL_MANAGED, texture);
    if (FAILED(hr))
        return RanOutOfMemory(hr) ? Upload::OutOfMemory : Upload::NotMade;
    IDirect3DSurface8* level0 = nullptr;
    hr = (*texture)->GetSurfaceLevel(0, &level0);
    if (SUCCEEDED(hr)) {
        const RECT area{0, 0, source.Width, source.Height};
        hr = D3DXLoadSurfaceFromMemory(level0, nullptr, nullptr, source.Texels.data(),
                                       D3DFMT_A8R8G8B8, UINT(source.Width) * 4, nullptr, &area,
                                       D3DX_FILTER_LINEAR, 0);
        level0->Release();
    }
    if (SUCCEEDED(hr))
        if (const HRESULT filtered = D3DXFilterTexture(*texture, nullptr, 0, D3DX_FILTER_LINEAR);
            RanOutOfMemory(filtered))
            hr = filtered;
    if (RanOutOfMemory(hr)) {
        (*texture)->Release();
        *texture = nullptr;
        return Upload::OutOfMemory;
    }
    return FAILED(hr) ? Upload::TexelsNotLoaded : Upload::Done;
}

std::string packageName(const char* path) {
    std::string name = GetFileNamePart(path);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// A debug copy of the texels read, named by package and entry so no copy overwrites another's.
void writeDebugCopy(const WADSlot& slot, const WADEntry& entry, const MipTexture& source,
                    WadProblems& problems) {
    std::string name = std::string("wad_") + slot.PackageName + "_" + entry.Name + ".bmp";
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    try {
        d3dx::Image image(uint32_t(source.Width), uint32_t(source.Height));
        image.pixels = source.Texels;
        if (d3dx::writeFileBytes(DebugFilePath(name), d3dx::encodeBmp(image, true)))
            return;
    } catch (const std::bad_alloc&) { // the texture is made all the same
    }
    problems.DebugCopies.Note(name.c_str());
}

// One texture load: its name, the texture record's name and what it is made as.
struct Request {
    const char* Name;
    char TextureName[512];
    D3DFORMAT Format;
    uint32_t ColourKey;
    WadProblems& Problems;
};

// A new record named for the request, holding the texture of `source`.
int32_t shareTexture(int32_t source, const Request& request) {
    const int32_t id = ShareTexture(source, request.TextureName);
    if (id < 1) {
        request.Problems.OutOfMemory.Note(request.Name);
        return 0;
    }
    CopyText(TheTextures.Textures.Records[id].FileName, request.TextureName);
    return id;
}

// The texture made from the texels before for the request's format and key, when its record
// still holds it.
int32_t madeBefore(const MadeTexture& made, const Request& request) {
    const TextureSlot* slot = UsedTexture(made.Id);
    return slot && slot->Texture == made.Texture && made.Format == request.Format &&
                   made.ColourKey == request.ColourKey
               ? made.Id
               : 0;
}

// A new texture record made from the entry's texels; 0 (noted) when none could be made.
int32_t makeTexture(const WADSlot& slot, const WADEntry& entry, const MipHeader& mip,
                    const Request& request) {
    MipTexture source;
    if (!readMipTexture(slot, mip, request.ColourKey, source)) {
        request.Problems.Invalid.Note(request.Name);
        return 0;
    }
    IDirect3DTexture8* texture = nullptr;
    switch (uploadTexture(source, request.Format, &texture)) {
    case Upload::OutOfMemory:
        request.Problems.OutOfMemory.Note(request.Name);
        return 0;
    case Upload::NotMade:
        request.Problems.NotConverted.Note(request.Name);
        return 0;
    case Upload::TexelsNotLoaded:
        request.Problems.NotConverted.Note(request.Name);
        break;
    case Upload::Done:
        break;
    }
    const int32_t id = TextureFactory_GetNewTextureId();
    if (id < 1) {
        texture->Release();
        request.Problems.OutOfMemory.Note(request.Name);
        return 0;
    }
    if (DebugCopiesOn())
        writeDebugCopy(slot, entry, source, request.Problems);
    TextureSlot& record = TheTextures.Textures.Records[id];
    record.Texture = texture;
    record.Width = source.Width;
    record.Height = source.Height;
    record.Format = request.Format;
    record.Id = id;
    record.Kind = 0;
    CopyText(record.Name, request.TextureName);
    CopyText(record.FileName, request.TextureName);
    record.Used = 1;
    return id;
}

int32_t loadedTexture(const char* name) {
    return TextureByName(name);
}

} // namespace
} // namespace qx

using qx::packages;

int32_t WAD_Load(const char* path) {
    const int32_t index = packages().Take();
    if (index < 0)
        return 0;
    WADSlot& slot = packages().Records[index];
    slot = WADSlot{};
    slot.Used = 1;
    slot.File = path ? std::fopen(qx::ResolvePath(path).c_str(), "rb") : nullptr;
    if (!slot.File) {
        AddLog("WAD MANAGER : Could not load the file : %s.", path ? path : "");
        qx::closeSlot(slot);
        return 0;
    }
    if (std::fseek(slot.File, 0, SEEK_END) == 0)
        slot.FileSize = std::ftell(slot.File);
    if (!qx::readDirectory(slot) || !qx::indexTextures(slot)) {
        AddLog("WAD MANAGER : Could not load the file : %s. This is not a valid WAD file", path);
        qx::closeSlot(slot);
        return 0;
    }
    qx::CopyText(slot.PackageName, qx::packageName(path).c_str());
    return index;
}

int32_t WAD_LoadTextureFromWAD(const char* name, D3DFORMAT format) {
    qx::WadProblems problems;
    const int32_t id = qx::LoadWadTexture(name, format, problems);
    problems.Tell();
    return id;
}

void qx::WadProblems::Tell() const {
    Invalid.Tell("WAD MANAGER : Invalid texture format / file format during loading of %s",
                 Invalid.First());
    NotConverted.Tell("WAD MANAGER : Couldn't convert the wad data to the surface data");
    OutOfMemory.Tell("WAD MANAGER : Couldn't make the texture %s: out of memory",
                     OutOfMemory.First());
    Overdrawn.Tell("WAD MANAGER : The texture %s was not made: the package's entries overlap, "
                   "and it would make more texels than the package stores",
                   Overdrawn.First());
    DebugCopies.Tell("WAD MANAGER : Couldn't write the debug copy %s", DebugCopies.First());
}

int32_t qx::LoadWadTexture(const char* name, D3DFORMAT format, WadProblems& problems) {
    if (!name)
        return 0;
    const uint32_t key = TheTextures.ColorKey[0] ? TheTextures.ColorKey[0] : kDefaultLevelKey;
    Request request{name, {}, format, key, problems};
    std::snprintf(request.TextureName, sizeof request.TextureName, "WAD_%s", name);
    if (const int32_t id = loadedTexture(request.TextureName))
        return id;
    try {
        const FoundEntry found = findTexture(name);
        if (!found.Entry)
            return 0;
        MipHeader mip;
        if (!readMipHeader(*found.Slot, *found.Entry, mip)) {
            problems.Invalid.Note(name);
            return 0;
        }
        MadeTextures& made = madeOf()[found.Slot->Directory];
        // Taken before anything is made, so that nothing made goes unremembered.
        const auto [texels, first] = made.ByTexels.try_emplace(mip.TexelsKey(), MadeTexture{});
        if (const int32_t source = madeBefore(texels->second, request))
            return shareTexture(source, request);
        if (first && made.Texels + mip.Pixels() > found.Slot->FileSize) {
            made.ByTexels.erase(texels);
            problems.Overdrawn.Note(name);
            return 0;
        }
        const int32_t id = makeTexture(*found.Slot, *found.Entry, mip, request);
        if (!id) {
            if (first)
                made.ByTexels.erase(texels);
            return 0;
        }
        if (first)
            made.Texels += mip.Pixels();
        texels->second = {format, request.ColourKey, id, TheTextures.Textures.Records[id].Texture};
        return id;
    } catch (const std::bad_alloc&) {
        problems.OutOfMemory.Note(name);
        return 0;
    }
}

int32_t WAD_CloseAll() {
    for (int32_t i = 0; i < packages().Count; ++i)
        qx::closeSlot(packages().Records[i]);
    packages().Freed(0);
    AddLog("WAD MANAGER : Closing all WAD opened sessions.");
    return 1;
}
