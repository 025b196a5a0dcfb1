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

struct MipTexture {
    int32_t Width = 0, Height = 0;
    std::vector<uint32_t> Texels; // A8R8G8B8
};

// Reads mip level 0 and the palette, every read inside the entry.
bool readMipTexture(const WADSlot& slot, const WADEntry& entry, MipTexture& texture) {
    const int64_t start = entry.FilePosition, end = start + int64_t(uint32_t(entry.DiskSize));
    unsigned char header[40];
    if (end > slot.FileSize || end < start + 40 || !readAt(slot, start, header, 40))
        return false;
    const int32_t w = le32(header + 16), h = le32(header + 20);
    const int64_t mip0 = start + int64_t(uint32_t(le32(header + 24)));
    if (w < 1 || h < 1 || w > kLargestSide || h > kLargestSide)
        return false;
    const int64_t pixels = int64_t(w) * h;
    const int64_t paletteAt = mip0 + pixels + pixels / 4 + pixels / 16 + pixels / 64;
    unsigned char countBytes[2];
    if (paletteAt + 2 > end || !readAt(slot, paletteAt, countBytes, 2))
        return false;
    const int colours = std::min(256, countBytes[0] | countBytes[1] << 8);
    unsigned char palette[256 * 3] = {};
    if (paletteAt + 2 + colours * 3 > end ||
        !readAt(slot, paletteAt + 2, palette, size_t(colours) * 3))
        return false;
    std::vector<unsigned char> indices(static_cast<size_t>(pixels));
    if (!readAt(slot, mip0, indices.data(), indices.size()))
        return false;

    const uint32_t key = TheTextures.ColorKey[0] ? TheTextures.ColorKey[0] : kDefaultLevelKey;
    int transparent = -1;
    for (int i = 0; i < colours && transparent < 0; ++i)
        if ((uint32_t(palette[3 * i]) << 16 | uint32_t(palette[3 * i + 1]) << 8 |
             palette[3 * i + 2]) == (key & 0xFFFFFFu))
            transparent = i;
    texture.Width = w;
    texture.Height = h;
    texture.Texels.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        const unsigned char* c = palette + 3 * indices[i];
        const uint32_t alpha = indices[i] == transparent ? 0u : 0xFF000000u;
        texture.Texels[i] = alpha | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    return true;
}

// A texture with a full mip chain, level 0 from the texels; false when they did not load.
bool uploadTexture(const MipTexture& source, D3DFORMAT format, IDirect3DTexture8** texture) {
    IDirect3DDevice8* device = CurrentDevice();
    UINT width = UINT(source.Width), height = UINT(source.Height), levels = 0;
    if (!device ||
        FAILED(D3DXCheckTextureRequirements(device, &width, &height, &levels, 0, &format,
                                            D3DPOOL_MANAGED)) ||
        FAILED(D3DXCreateTexture(device, width, height, 0, 0, format, D3DPOOL_MANAGED, texture)))
        return false;
    IDirect3DSurface8* level0 = nullptr;
    if (FAILED((*texture)->GetSurfaceLevel(0, &level0)))
        return false;
    const RECT area{0, 0, source.Width, source.Height};
    const HRESULT hr = D3DXLoadSurfaceFromMemory(
        level0, nullptr, nullptr, source.Texels.data(), D3DFMT_A8R8G8B8,
        UINT(source.Width) * 4, nullptr, &area, D3DX_FILTER_LINEAR, 0);
    level0->Release();
    if (FAILED(hr))
        return false;
    D3DXFilterTexture(*texture, nullptr, 0, D3DX_FILTER_LINEAR);
    return true;
}

std::string packageName(const char* path) {
    std::string name = GetFileNamePart(path);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// A debug copy of the texels read, named by package and entry so no copy overwrites another's.
void writeDebugCopy(const WADSlot& slot, const WADEntry& entry, const MipTexture& source) {
    std::string name = std::string("wad_") + slot.PackageName + "_" + entry.Name + ".bmp";
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    d3dx::Image image(uint32_t(source.Width), uint32_t(source.Height));
    image.pixels = source.Texels;
    if (!d3dx::writeFileBytes(DebugFilePath(name), d3dx::encodeBmp(image, true)))
        AddLog("WAD MANAGER : Couldn't write the debug copy %s", name.c_str());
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
    if (!name)
        return 0;
    char textureName[512];
    std::snprintf(textureName, sizeof textureName, "WAD_%s", name);
    if (const int32_t id = qx::loadedTexture(textureName))
        return id;
    const qx::FoundEntry found = qx::findTexture(name);
    if (!found.Entry)
        return 0;
    qx::MipTexture source;
    if (!qx::readMipTexture(*found.Slot, *found.Entry, source)) {
        AddLog("WAD MANAGER : Invalid texture format / file format during loading of %s", name);
        return 0;
    }
    const int32_t id = TextureFactory_GetNewTextureId();
    if (id < 1)
        return 0;
    IDirect3DTexture8* texture = nullptr;
    if (!qx::uploadTexture(source, format, &texture))
        AddLog("WAD MANAGER : Couldn't convert the wad data to the surface data");
    if (qx::DebugCopiesOn())
        qx::writeDebugCopy(*found.Slot, *found.Entry, source);
    TextureSlot& slot = qx::TheTextures.Textures.Records[id];
    slot.Texture = texture;
    slot.Width = source.Width;
    slot.Height = source.Height;
    slot.Format = format;
    slot.Id = id;
    slot.Kind = 0;
    qx::CopyText(slot.Name, textureName);
    qx::CopyText(slot.FileName, textureName);
    slot.Used = 1;
    return id;
}

int32_t WAD_CloseAll() {
    for (int32_t i = 0; i < packages().Count; ++i)
        qx::closeSlot(packages().Records[i]);
    packages().Freed(0);
    AddLog("WAD MANAGER : Closing all WAD opened sessions.");
    return 1;
}
