#include "GeneratedTextures.h"

#include "Textures.h"
#include "device/DeviceState.h"
#include "device/QxDevice.h"

#include "D3DXNormalMap.h"

#include <cmath>
#include <cstring>

namespace qx {

int32_t DefaultBumpTexture = 0;

} // namespace qx

using namespace qx;

namespace {

constexpr int kBumpSize = 256;
constexpr const char* kDefaultBumpName = "Default EMBM texture";

void fillDefaultBump(const D3DLOCKED_RECT& locked) {
    for (int y = 0; y < kBumpSize; ++y) {
        auto* row = static_cast<int8_t*>(locked.pBits) + std::ptrdiff_t(y) * locked.Pitch;
        for (int x = 0; x < kBumpSize; ++x) {
            float u = float(x) / kBumpSize - 0.5f, v = float(y) / kBumpSize - 0.5f;
            float angle = (u + v) * 12.566371f;
            row[x * 2] = int8_t(64.0f * std::cos(angle));
            row[x * 2 + 1] = int8_t(64.0f * std::sin(angle));
        }
    }
}

enum class BumpKind { Distortion, Bump };

// Steps shared by both bump loaders up to the loaded picture; the id, or 0.
int32_t loadBumpPicture(const char* file, const char* name, BumpKind kind) {
    // No file name is refused before it could reach the log.
    if (!file)
        return 0;
    if (!(TheDevice.DeviceCaps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3)) {
        AddLog("TEXTURE FACTORY 2 : The selected 3d device doesn't support the DOT3 bumpmapping, "
               "so it's useless to load the bumpmap '%s'",
               file);
        return 0;
    }
    IDirect3DDevice8* device = CurrentDevice();
    if (!device)
        return 0;
    int32_t id = TextureFactory_GetNewTextureId();
    if (id < 1)
        return 0;
    TextureSlot& slot = TheTextures.Textures.Records[id];
    slot.Id = id;
    slot.Used = 1;
    ReleaseTextureInterfaces(slot);
    CopyText(slot.FileName, file);
    if (name && *name)
        CopyText(slot.Name, name);
    else
        std::snprintf(slot.Name, sizeof slot.Name, "BumpTexture%d", id);
    AddLog("TEXTURE FACTORY 2 : Loading bump texture %s ('%s')", file, slot.Name);
    HRESULT result = D3DXCreateTextureFromFileExA(
        device, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8,
        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &slot.Texture);
    if (FAILED(result)) {
        if (kind == BumpKind::Distortion)
            AddLog("TEXTURE FACTORY 2 : TextureFactory_LoadDirstorneBumpTexture : couldn't load "
                   "the texture '%s', file not found.",
                   file);
        else
            AddLog("TEXTURE FACTORY 2 : TextureFactory_LoadBumpTexture : couldn't load the "
                   "texture '%s', file not found.",
                   file);
        return 0;
    }
    D3DSURFACE_DESC desc{};
    slot.Texture->GetLevelDesc(0, &desc);
    slot.Width = int32_t(desc.Width);
    slot.Height = int32_t(desc.Height);
    slot.Format = desc.Format;
    return id;
}

// The direction a normalisation cube map's texel points in, by face.
void cubeDirection(int face, float s, float t, float& x, float& y, float& z) {
    switch (face) {
    case 0: x = 1, y = -t, z = -s; break;
    case 1: x = -1, y = -t, z = s; break;
    case 2: x = s, y = 1, z = t; break;
    case 3: x = s, y = -1, z = -t; break;
    case 4: x = s, y = -t, z = 1; break;
    default: x = -s, y = -t, z = -1; break;
    }
}

// s or t across a face; a face of one texel has only its centre.
float faceCoordinate(UINT index, UINT size) {
    return size > 1 ? 2.0f * float(index) / float(size - 1) - 1.0f : 0.0f;
}

void fillNormalisationFace(int face, const D3DLOCKED_RECT& locked, UINT size) {
    for (UINT row = 0; row < size; ++row) {
        auto* texels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                   std::ptrdiff_t(row) * locked.Pitch);
        for (UINT column = 0; column < size; ++column) {
            float x, y, z;
            cubeDirection(face, faceCoordinate(column, size), faceCoordinate(row, size), x, y, z);
            float length = std::sqrt(x * x + y * y + z * z);
            auto channel = [&](float c) { return uint32_t((c / length + 1.0f) * 127.0f); };
            texels[column] = channel(x) << 16 | channel(y) << 8 | channel(z);
        }
    }
}

} // namespace

int32_t TextureFactory_CreateBumpMap() {
    IDirect3DDevice8* device = CurrentDevice();
    int32_t id = device ? TextureFactory_GetNewTextureId() : 0;
    if (id < 1)
        return E_FAIL;
    TextureSlot& slot = TheTextures.Textures.Records[id];
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(device->CreateTexture(kBumpSize, kBumpSize, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED,
                                     &texture)))
        return E_FAIL;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        fillDefaultBump(locked);
        texture->UnlockRect(0);
    }
    ReleaseTextureInterfaces(slot);
    slot.Used = 1;
    slot.Id = id;
    slot.Kind = 0;
    slot.Texture = texture;
    slot.Format = D3DFMT_V8U8;
    slot.Width = slot.Height = kBumpSize;
    CopyText(slot.Name, kDefaultBumpName);
    CopyText(slot.FileName, kDefaultBumpName);
    DefaultBumpTexture = id;
    return 0;
}

int32_t TextureFactory_LoadDistorsionBumpMap(const char* file, const char* name) {
    return loadBumpPicture(file, name, BumpKind::Distortion);
}

int32_t TextureFactory_LoadBumpTexture(const char* file, const char* name, int32_t makeNormalMap,
                                       float amplitude) {
    int32_t id = loadBumpPicture(file, name, BumpKind::Bump);
    if (id == 0)
        return 0;
    TextureSlot& slot = TheTextures.Textures.Records[id];
    if (!makeNormalMap) {
        // The picture already is a normal map.
        slot.NormalMap = slot.Texture;
        slot.Texture = nullptr;
        return id;
    }
    HRESULT result = CurrentDevice()->CreateTexture(UINT(slot.Width), UINT(slot.Height), 0, 0,
                                                    D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                    &slot.NormalMap);
    if (FAILED(result)) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_LoadBumpTexture : couldn't create a new "
               "texture for the normal map for bump '%s'",
               file);
        return 0;
    }
    result = D3DXComputeNormalMap(slot.NormalMap, slot.Texture, nullptr, 0, D3DX_CHANNEL_RED,
                                  amplitude);
    if (FAILED(result)) {
        AddLog("TETXURE FACTORY 2 : TextureFactory_LoadBumpTexture : couldn't fill the bumpmap "
               "with normalmap data. dx error : %d",
               result);
        return 0;
    }
    return id;
}

int32_t TextureFactory_ChangeBumpmapAmplitude(int32_t id, float amplitude) {
    if (!TheTextures.Textures.InRange(id)) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_ChangeBumpmapAmplitude : textureid index out "
               "of range => %d",
               id);
        return 0;
    }
    TextureSlot& slot = TheTextures.Textures.Records[id];
    if (!slot.Used || !slot.Texture || !slot.NormalMap) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_ChangeBumpmapAmplitude : the selected texture "
               "%d isn't a bumpmapping texture.",
               id);
        return 0;
    }
    if (amplitude == 0.0f)
        amplitude = 1.0f;
    if (FAILED(D3DXComputeNormalMap(slot.NormalMap, slot.Texture, nullptr, D3DX_NORMALMAP_MIRROR,
                                    D3DX_CHANNEL_RED, amplitude))) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_ChangeBumpmapAmplitude : the bumpmap "
               "generation failed.");
        return 0;
    }
    return 1;
}

int32_t TextureFactory_CreateNormalizationCubeMap(int32_t size, int32_t levels,
                                                  IDirect3DCubeTexture8** out) {
    IDirect3DDevice8* device = CurrentDevice();
    if (!out || !device || size <= 0 || levels < 0)
        return D3DERR_INVALIDCALL;
    HRESULT result = device->CreateCubeTexture(UINT(size), UINT(levels), 0, D3DFMT_X8R8G8B8,
                                               D3DPOOL_MANAGED, out);
    if (FAILED(result))
        return result;
    for (int face = 0; face < 6; ++face) {
        IDirect3DSurface8* surface = nullptr;
        D3DLOCKED_RECT locked{};
        if (FAILED((*out)->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface)))
            continue;
        if (SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
            fillNormalisationFace(face, locked, UINT(size));
            surface->UnlockRect();
        }
        surface->Release();
    }
    if (levels != 1)
        D3DXFilterTexture(*out, nullptr, 0, D3DX_FILTER_LINEAR);
    return 0;
}

int32_t TextureFactory_FixAlpha(IDirect3DTexture8** texture) {
    D3DSURFACE_DESC desc{};
    if (!texture || !*texture || FAILED((*texture)->GetLevelDesc(0, &desc)) ||
        desc.Format != D3DFMT_A8R8G8B8)
        return E_FAIL;
    D3DLOCKED_RECT locked{};
    if (FAILED((*texture)->LockRect(0, &locked, nullptr, 0)))
        return E_FAIL;
    for (UINT y = 0; y < desc.Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                std::ptrdiff_t(y) * locked.Pitch);
        for (UINT x = 0; x < desc.Width; ++x)
            row[x] = (row[x] & 0x00FFFFFFu) | (row[x] & 0xFFu) << 24;
    }
    return (*texture)->UnlockRect(0);
}
