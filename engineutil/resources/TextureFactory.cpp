#include "Textures.h"

#include "PcxReader.h"
#include "device/DeviceState.h"
#include "device/NameIndex.h"
#include "device/Paths.h"
#include "device/QxDevice.h"

#include "Image.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace qx {

TextureFamily TheTextures;

TextureSlot* UsedTexture(int32_t id) {
    return id >= 1 ? TheTextures.Textures.InUse(id) : nullptr;
}

namespace {

const char* nameOf(int32_t id) {
    const TextureSlot* slot = UsedTexture(id);
    return slot ? slot->Name : nullptr;
}

const char* fileNameOf(int32_t id) {
    const TextureSlot* slot = UsedTexture(id);
    return slot ? slot->FileName : nullptr;
}

// The records in use from id 1 by Name and by FileName, ignoring case as the lookups compare.
NameIndex byName{NameIndex::Case::Ignored, nameOf}, byFile{NameIndex::Case::Ignored, fileNameOf};

int32_t foundOrZero(int32_t id) {
    return id > 0 ? id : 0;
}

} // namespace

bool TellTextureChange(int32_t id) {
    return byName.Touch(id) && byFile.Touch(id);
}

void TextureRecordFreed(int32_t id) {
    TheTextures.Textures.Freed(id);
    byName.Drop(id);
    byFile.Drop(id);
}

int32_t TextureByName(const char* name) {
    return foundOrZero(byName.Lowest(name));
}

int32_t TextureByFile(const char* file) {
    return foundOrZero(byFile.Lowest(file));
}

int32_t TextureByFileAndName(const char* file, const char* name) {
    // Many records may share a file (one picture under several names); few share a name.
    return foundOrZero(byName.Lowest(
        name, [file](int32_t id) { return file && strcasecmp(fileNameOf(id), file) == 0; }));
}

void ReleaseTextureInterfaces(TextureSlot& slot) {
    auto release = [](auto*& pointer) {
        if (pointer)
            pointer->Release();
        pointer = nullptr;
    };
    release(slot.CubeTexture);
    release(slot.NormalMap);
    release(slot.RenderToSurface);
    release(slot.Texture);
}

} // namespace qx

using namespace qx;

namespace {

Table<TextureSlot>& table() {
    return TheTextures.Textures;
}

bool inRange(int32_t id) {
    return table().InRange(id);
}

template <typename T> void releaseInto(T*& pointer) {
    if (pointer)
        pointer->Release();
    pointer = nullptr;
}

template <typename T> T* addRef(T* pointer) {
    if (pointer)
        pointer->AddRef();
    return pointer;
}

// A shared copy owns a reference on everything it shares, so either record may go first.
void addRefInterfaces(TextureSlot& slot) {
    addRef(slot.CubeTexture);
    addRef(slot.NormalMap);
    addRef(slot.RenderToSurface);
    addRef(slot.Texture);
}

bool endsWithPcx(const char* file) {
    size_t length = std::strlen(file);
    return length >= 3 && strcasecmp(file + length - 3, "pcx") == 0;
}

// Which record a load goes to: an exact file and name match anywhere first, else the
// first record whose file or whose name matches.
enum class LoadTarget { New, Existing, Share, Reload };

LoadTarget chooseRecord(const char* file, const char* name, int32_t& id) {
    if ((id = TextureByFileAndName(file, name)) > 0)
        return LoadTarget::Existing;
    const int32_t sameFile = TextureByFile(file), sameName = TextureByName(name);
    if (sameFile && (!sameName || sameFile < sameName)) {
        id = sameFile;
        return LoadTarget::Share;
    }
    id = sameName;
    return sameName ? LoadTarget::Reload : LoadTarget::New;
}

int32_t shareRecord(int32_t source, const char* name) {
    int32_t id = TextureFactory_GetNewTextureId();
    if (id < 1)
        return 0;
    TextureSlot& copy = table().Records[id];
    copy = table().Records[source];
    addRefInterfaces(copy);
    CopyText(copy.Name, name);
    copy.Id = id;
    return id;
}

// Null when the picture gives no texture; hr then says whether memory ran out.
IDirect3DTexture8* loadPicture(const char* file, int32_t width, int32_t height, uint32_t colourKey,
                               int32_t filterFlag, D3DFORMAT& format, HRESULT& hr) {
    IDirect3DDevice8* device = CurrentDevice();
    hr = D3DERR_INVALIDCALL;
    if (!device)
        return nullptr;
    format = colourKey ? TheTextures.WithAlphaFormat : TheTextures.OpaqueFormat;
    if (colourKey == kAlphaFormatNoKey)
        colourKey = 0;
    UINT w = D3DX_DEFAULT, h = D3DX_DEFAULT;
    if (width != -1 && height != -1) {
        w = UINT(width);
        h = UINT(height);
        D3DXCheckTextureRequirements(device, &w, &h, nullptr, 0, &format, D3DPOOL_MANAGED);
    }
    DWORD filter = filterFlag ? D3DX_FILTER_LINEAR : D3DX_FILTER_POINT;
    IDirect3DTexture8* texture = nullptr;
    std::string path = ResolvePath(file);
    if (endsWithPcx(file)) {
        if (!LoadPCX(file, &texture))
            return nullptr;
    } else if (hr = D3DXCreateTextureFromFileExA(device, path.c_str(), w, h, D3DX_DEFAULT, 0,
                                                 format, D3DPOOL_MANAGED, filter, D3DX_DEFAULT,
                                                 colourKey, nullptr, nullptr, &texture);
               FAILED(hr)) {
        return nullptr;
    }
    return texture;
}

void bitsOf(D3DFORMAT format, int16_t& bits, int32_t& alpha) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_DXT3:
        bits = 32, alpha = -1;
        break;
    case D3DFMT_X8R8G8B8:
        bits = 32, alpha = 0;
        break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
        bits = 16, alpha = 0;
        break;
    case D3DFMT_A4R4G4B4:
        bits = 16, alpha = -1;
        break;
    default:
        bits = 8, alpha = -1;
    }
}

bool deviceTakes(D3DFORMAT format) {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device)
        return false;
    D3DFORMAT asked = format;
    UINT w = 256, h = 256;
    return SUCCEEDED(
               D3DXCheckTextureRequirements(device, &w, &h, nullptr, 0, &asked, D3DPOOL_MANAGED)) &&
           asked == format;
}

void takeFormats(D3DFORMAT opaque, D3DFORMAT withAlpha) {
    if (deviceTakes(opaque))
        TheTextures.OpaqueFormat = opaque;
    if (deviceTakes(withAlpha))
        TheTextures.WithAlphaFormat = withAlpha;
}

void describeFromLevel0(TextureSlot& slot, D3DSURFACE_DESC desc) {
    slot.Width = int32_t(desc.Width);
    slot.Height = int32_t(desc.Height);
    slot.Format = desc.Format;
}

} // namespace

int32_t TextureFactory_Initialize() {
    TextureFactory_UnloadAll();
    table().Grow(1);
    return 0;
}

int32_t TextureFactory_InitializeTextureMemory() {
    if (IDirect3DDevice8* device = CurrentDevice())
        TheTextures.StartTextureMemory = device->GetAvailableTextureMem();
    return 0;
}

int32_t TextureFactory_GetNewTextureId() {
    if (table().Count == 0)
        table().Grow(1); // the reserved record 0
    const int32_t id = table().Take(1);
    // Creators fill the record after taking it: the lookups read it from then on.
    return id > 0 && !TellTextureChange(id) ? -1 : id;
}

int32_t TextureFactory_GetCount() {
    return table().Count;
}

constexpr const char* kInvalidPicture = "TEXTURE FACTORY 2 : TextureFactory_LoadTexture : "
                                        "Couldn't load the texture %s because the file is invalid.";
constexpr const char* kNoMemoryForPicture =
    "TEXTURE FACTORY 2 : TextureFactory_LoadTexture : Couldn't load the texture %s: out of memory";

void qx::TextureFileProblems::Tell() const {
    Invalid.Tell(kInvalidPicture, Invalid.First());
    OutOfMemory.Tell(kNoMemoryForPicture, OutOfMemory.First());
}

int32_t qx::ShareTexture(int32_t source, const char* name) {
    return shareRecord(source, name);
}

int32_t TextureFactory_LoadTextureFromFile(const char* file, const char* name, int32_t width,
                                           int32_t height, uint32_t colourKey, int32_t filter,
                                           int32_t) {
    TextureFileProblems problems;
    const int32_t id = LoadTextureFile(file, name, width, height, colourKey, filter, problems);
    problems.Tell();
    return id;
}

int32_t qx::LoadTextureFile(const char* file, const char* name, int32_t width, int32_t height,
                            uint32_t colourKey, int32_t filter, TextureFileProblems& problems) {
    if (!file || !*file) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_LoadTextureFromFile : Can't load a texture "
               "with an empty filename");
        return 0;
    }
    const char* textureName = name && *name ? name : file;
    if (name && *name)
        AddLog("TEXTURE FACTORY 2 : Loading texture %s ('%s')", file, name);
    else
        AddLog("TEXTURE FACTORY 2 : Loading texture %s ('noname')", file);

    int32_t id = 0;
    LoadTarget target = chooseRecord(file, textureName, id);
    if (target == LoadTarget::Existing)
        return id;
    if (target == LoadTarget::Share) {
        id = shareRecord(id, textureName);
        if (!id) // only the table's growth fails
            problems.OutOfMemory.Note(file);
        return id;
    }

    if (!FileExists(ResolvePath(file).c_str())) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_LoadTexture : Couldn't load the texture %s "
               "because it hasn't been found.",
               file);
        return 0;
    }
    // Load first: a failed reload leaves the record as it was.
    D3DFORMAT format = D3DFMT_UNKNOWN;
    HRESULT hr = D3D_OK;
    IDirect3DTexture8* texture = loadPicture(file, width, height, colourKey, filter, format, hr);
    if (!texture) {
        (RanOutOfMemory(hr) ? problems.OutOfMemory : problems.Invalid).Note(file);
        return 0;
    }
    if (target == LoadTarget::New)
        id = TextureFactory_GetNewTextureId();
    if (id < 1 || !TellTextureChange(id)) {
        texture->Release();
        problems.OutOfMemory.Note(file);
        return 0;
    }
    TextureSlot& slot = table().Records[id];
    ReleaseTextureInterfaces(slot);
    slot.Texture = texture;
    CopyText(slot.FileName, file);
    CopyText(slot.Name, textureName);
    slot.Used = 1;
    slot.Id = id;
    slot.Kind = 0;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    slot.Width = int32_t(desc.Width);
    slot.Height = int32_t(desc.Height);
    slot.Format = format;
    return id;
}

int32_t LoadPCX(const char* file, IDirect3DTexture8** out) {
    AddLog("TEXTURE FACTORY : Load PCX %s ", file ? file : "");
    d3dx::Bytes bytes;
    d3dx::Image picture;
    IDirect3DDevice8* device = CurrentDevice();
    if (!file || !out || !device || !d3dx::readFileBytes(ResolvePath(file), bytes) ||
        !DecodePcx(bytes, picture))
        return 0;
    AddLog("Load Image %s ", file);
    UINT width = picture.width, height = picture.height;
    D3DFORMAT format = D3DFMT_R5G6B5;
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(D3DXCheckTextureRequirements(device, &width, &height, nullptr, 0, &format,
                                            D3DPOOL_MANAGED)) ||
        FAILED(device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture)))
        return 0;
    IDirect3DSurface8* level = nullptr;
    RECT source{0, 0, LONG(picture.width), LONG(picture.height)};
    HRESULT hr = texture->GetSurfaceLevel(0, &level);
    if (SUCCEEDED(hr))
        hr = D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, picture.pixels.data(),
                                       D3DFMT_X8R8G8B8, picture.width * 4, nullptr, &source,
                                       D3DX_FILTER_POINT, 0);
    if (level)
        level->Release();
    if (FAILED(hr)) {
        texture->Release();
        return 0;
    }
    *out = texture;
    return 1;
}

int32_t TextureFactory_IsAlreadyLoaded(const char* name, const char* file) {
    if (name && *name)
        return file ? TextureByFileAndName(file, name) : TextureByName(name);
    return file ? TextureByFile(file) : 0;
}

int32_t TextureFactory_GetTextureIDByName(const char* name) {
    if (const int32_t id = TextureByName(name))
        return id;
    AddLog("TEXTURE FACTORY 2 : TextureFactory_GetTex : The texture '%s' hasn't been found in "
           "the texture list.",
           name ? name : "");
    return 0;
}

int32_t TextureFactory_GetTextureIDByFilename(const char* file) {
    if (const int32_t id = TextureByFile(file))
        return id;
    AddLog("TEXTURE FACTORY 2 : TextureFactory_GetTexByFilename : The texture that has for "
           "filename '%s' hasn't been found in the texture list.",
           file ? file : "");
    return 0;
}

int32_t TextureFactory_GetTextureName(int32_t id, char* destination) {
    if (!inRange(id)) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_GetTextureName : TextureID index out of range "
               "=> %d",
               id);
        return 0;
    }
    if (destination)
        std::memcpy(destination, table().Records[id].Name, sizeof(TextureSlot::Name));
    return destination ? 1 : 0;
}

int32_t TextureFactory_SetTextureName(int32_t id, const char* name) {
    if (!inRange(id)) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_SetTextureName : TextureID index out of range "
               "=> %d",
               id);
        return 0;
    }
    if (!TellTextureChange(id))
        return 0;
    CopyText(table().Records[id].Name, name);
    return 1;
}

int32_t TextureFactory_GetTextureInfo(int32_t id, TextureInfo* info) {
    if (!info)
        return 0;
    std::memset(info, 0, sizeof *info);
    if (!inRange(id)) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_GetTextureInfo : TextureId index out of range "
               "=> %d",
               id);
        return 0;
    }
    const TextureSlot& slot = table().Records[id];
    if (!slot.Used)
        return 0;
    info->Exists = 1;
    std::memcpy(info->Name, slot.Name, sizeof info->Name);
    std::memcpy(info->FileName, slot.FileName, sizeof info->FileName);
    info->Width = slot.Width;
    info->Height = slot.Height;
    bitsOf(slot.Format, info->Bits, info->Alpha);
    info->Bytes = info->Bits / 8 * slot.Width * slot.Height;
    return 0;
}

int32_t TextureFactory_SetTextureMode(int32_t mode) {
    if (mode == 0 || mode == 3) {
        takeFormats(D3DFMT_R5G6B5, D3DFMT_A4R4G4B4);
        AddLog("TEXTURE FACTORY 2 : Texture mode changed to 16bits mode");
    }
    if (mode == 2 || mode == 3) {
        takeFormats(D3DFMT_DXT3, D3DFMT_DXT3);
        AddLog("TEXTURE FACTORY 2: Texture mode changed to compressed mode");
    }
    if (mode == 1 || mode == 3) {
        takeFormats(D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8);
        AddLog("TEXTURE FACTORY 2: Texture mode changed to 32bits mode");
    }
    if (mode == 4) {
        takeFormats(D3DFMT_P8, D3DFMT_P8);
        AddLog("TEXTURE FACTORY 2: Texture mode changed to Palletized mode 8bits");
    }
    return 1;
}

int32_t TextureFactory_SetAutoTransColor(uint32_t keyColour, int32_t second) {
    TheTextures.ColorKey[0] = keyColour;
    TheTextures.ColorKey[1] = uint32_t(second);
    return 1;
}

int32_t TextureFactory_ApplyTexture(int32_t stage, int32_t id) {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device || id < 0 || id >= table().Count)
        return 1;
    device->SetTexture(DWORD(stage), id == 0 ? nullptr : table().Records[id].Texture);
    return 1;
}

int32_t TextureFactory_ApplyCubeTexture(int32_t stage, int32_t id) {
    if (IDirect3DDevice8* device = CurrentDevice(); device && inRange(id))
        device->SetTexture(DWORD(stage), table().Records[id].CubeTexture);
    return 1;
}

int32_t TextureFactory_ApplyBumpTexture(int32_t stage, int32_t id) {
    if (IDirect3DDevice8* device = CurrentDevice(); device && inRange(id))
        device->SetTexture(DWORD(stage), table().Records[id].NormalMap);
    return 1;
}

namespace {

// The hand-out exports write the record's interface without a reference; nothing (and 0)
// for an id outside the table.
template <typename T> int32_t handOut(int32_t id, T** out, T* TextureSlot::*field) {
    if (!out)
        return 0;
    *out = inRange(id) ? table().Records[id].*field : nullptr;
    return inRange(id) ? 1 : 0;
}

// The hand-in exports keep a reference on the new interface, drop the old one, and mark
// the record used.
template <typename T> TextureSlot* handIn(int32_t id, T** in, T* TextureSlot::*field) {
    if (!in || !inRange(id) || id == 0 || !TellTextureChange(id))
        return nullptr;
    TextureSlot& slot = table().Records[id];
    T* incoming = addRef(*in);
    releaseInto(slot.*field);
    slot.*field = incoming;
    slot.Id = id;
    slot.Used = 1;
    return &slot;
}

} // namespace

int32_t TextureFactory_GetDXTexture(int32_t id, IDirect3DTexture8** texture) {
    return handOut(id, texture, &TextureSlot::Texture);
}

int32_t TextureFactory_GetDXTextureCube(int32_t id, IDirect3DCubeTexture8** texture) {
    return handOut(id, texture, &TextureSlot::CubeTexture);
}

int32_t TextureFactory_GetDXTextureNormal(int32_t id, IDirect3DTexture8** texture) {
    return handOut(id, texture, &TextureSlot::NormalMap);
}

int32_t TextureFactory_GetDXRenderToSurface(int32_t id, ID3DXRenderToSurface** object) {
    return handOut(id, object, &TextureSlot::RenderToSurface);
}

int32_t TextureFactory_SetTextureData(int32_t id, IDirect3DTexture8** texture) {
    TextureSlot* slot = handIn(id, texture, &TextureSlot::Texture);
    if (!slot)
        return 0;
    D3DSURFACE_DESC desc{};
    if (slot->Texture && SUCCEEDED(slot->Texture->GetLevelDesc(0, &desc)))
        describeFromLevel0(*slot, desc);
    return 1;
}

int32_t TextureFactory_SetCubeTextureData(int32_t id, IDirect3DCubeTexture8** texture) {
    TextureSlot* slot = handIn(id, texture, &TextureSlot::CubeTexture);
    if (!slot)
        return 0;
    D3DSURFACE_DESC desc{};
    if (slot->CubeTexture && SUCCEEDED(slot->CubeTexture->GetLevelDesc(0, &desc)))
        describeFromLevel0(*slot, desc);
    return 1;
}

int32_t TextureFactory_SetRenderToTextureData(int32_t id, ID3DXRenderToSurface** object) {
    return handIn(id, object, &TextureSlot::RenderToSurface) ? 1 : 0;
}

int32_t TextureFactory_SaveTexture(const char* file, int32_t id, uint32_t dds) {
    if (!file) {
        AddLog(
            "TEXTURE FACTORY 2: TextureFactory_SaveTexture : You didn't specify a good filename");
        return 0;
    }
    if (id < 1 || id >= table().Count) {
        AddLog("TEXTURE FACTORY 2: TextureFactory_SaveTexture : TextureID Index out of range => %d",
               id);
        return 0;
    }
    const TextureSlot& slot = table().Records[id];
    if (!slot.Texture && !slot.CubeTexture) {
        AddLog("TEXTURE FACTORY 2: TextureFactory_SaveTexture : The texture %d doesn't exist or "
               "is not available. Unable to save",
               id);
        return 0;
    }
    IDirect3DBaseTexture8* texture = slot.CubeTexture
                                         ? static_cast<IDirect3DBaseTexture8*>(slot.CubeTexture)
                                         : static_cast<IDirect3DBaseTexture8*>(slot.Texture);
    D3DXIMAGE_FILEFORMAT format = (slot.CubeTexture || dds) ? D3DXIFF_DDS : D3DXIFF_BMP;
    HRESULT hr = D3DXSaveTextureToFileA(ResolvePath(file).c_str(), format, texture, nullptr);
    if (FAILED(hr)) {
        AddLog("TEXTURE FACTORY 2: TextureFactory_SaveTexture : Couldn't save the texture %d to "
               "the disk. DX Error %d",
               id, hr);
        return 0;
    }
    return 1;
}

int32_t TextureFactory_DeleteTexture(int32_t id) {
    if (!inRange(id)) {
        AddLog(
            "TEXTURE FACTORY 2 : TextureFactory_DeleteTexture : TextureId Index out of range => %d",
            id);
        return 0;
    }
    TextureSlot& slot = table().Records[id];
    ReleaseTextureInterfaces(slot);
    if (slot.Used)
        TextureRecordFreed(id);
    slot.Used = 0;
    slot.Id = id;
    return id;
}

int32_t TextureFactory_UnloadAll() {
    IDirect3DDevice8* device = CurrentDevice();
    if (device)
        AddLog("TEXTURE FACTORY 2 : Deleting all textures from video memory. Free memory before : "
               "%d bytes",
               int32_t(device->GetAvailableTextureMem()));
    for (int32_t id = 0; id < table().Count; ++id)
        ReleaseTextureInterfaces(table().Records[id]);
    if (table().Records) // freeing an empty block would allocate one first
        table().Free();
    byName.Clear();
    byFile.Clear();
    if (device)
        AddLog("TEXTURE FACTORY 2 : All textures deleted. Free memory after unloading : %d bytes",
               int32_t(device->GetAvailableTextureMem()));
    return 1;
}

int32_t TextureFactory_DumpToDebug() {
    AddLog("------------------------------------------------------------------");
    AddLog(" TEXTURES LIST DUMP : %d slots used.", table().Count);
    AddLog("------------------------------------------------------------------");
    for (int32_t id = 0; id < table().Count; ++id) {
        const TextureSlot& slot = table().Records[id];
        if (slot.Used)
            AddLog("TEXTURE ID#%d | Name : %s | Filename : %s | Size : %dx%d.", id, slot.Name,
                   slot.FileName, slot.Width, slot.Height);
        else
            AddLog("TEXTURE ID#%d | Free texture slot", id);
    }
    return 1;
}

int32_t TextureFactory_GetFreeTextureMemory() {
    IDirect3DDevice8* device = CurrentDevice();
    return device ? int32_t(device->GetAvailableTextureMem()) : 0;
}

int32_t TextureFactory_GetUsedTextureMemory() {
    return int32_t(TheTextures.StartTextureMemory - TextureFactory_GetFreeTextureMemory());
}
