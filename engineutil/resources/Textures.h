#pragma once

// Texture family: the texture table with its reserved id 0, loading pictures (D3DX files and
// the library's own PCX reader), names, modes, binding, saving and hand-over.
//   TextureFactory.cpp  the exports
//   PcxReader.cpp       the PCX picture reader
#include "device/Export.h"
#include "device/Log.h"
#include "device/Tables.h"

#include "D3D8.h"
#include "D3DXTexture.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One record of the texture table.
struct TextureSlot {
    int32_t Used;
    int32_t Width, Height;
    IDirect3DTexture8* NormalMap;
    IDirect3DTexture8* Texture;
    IDirect3DCubeTexture8* CubeTexture;
    ID3DXRenderToSurface* RenderToSurface;
    int32_t Kind; // 0 ordinary, 3 render surface, 5 render surface released for a reset
    int32_t Reserved;
    int32_t Id;
    D3DFORMAT Format;
    char Name[512];
    char FileName[512];
};

// What TextureFactory_GetTextureInfo fills for the engine core.
struct TextureInfo {
    int32_t Exists;
    char Name[512];
    char FileName[512];
    int32_t Width;
    int32_t Height;
    int32_t Bytes;
    int16_t Bits;
    int32_t Alpha;
};
static_assert(offsetof(TextureInfo, Name) == 4);
static_assert(offsetof(TextureInfo, FileName) == 516);
static_assert(offsetof(TextureInfo, Width) == 1028);
static_assert(offsetof(TextureInfo, Height) == 1032);
static_assert(offsetof(TextureInfo, Bytes) == 1036);
static_assert(offsetof(TextureInfo, Bits) == 1040);
static_assert(offsetof(TextureInfo, Alpha) == 1044);
static_assert(sizeof(TextureInfo) == 1048);

// Colour key that asks for the with-alpha format without keying any colour.
constexpr uint32_t kAlphaFormatNoKey = 0xFFFAFFAC;

QX_EXPORT int32_t TextureFactory_Initialize();
QX_EXPORT int32_t TextureFactory_InitializeTextureMemory();
QX_EXPORT int32_t TextureFactory_GetNewTextureId();
QX_EXPORT int32_t TextureFactory_GetCount();
// width/height -1: the size of the file.
QX_EXPORT int32_t TextureFactory_LoadTextureFromFile(const char* file, const char* name,
                                                     int32_t width, int32_t height,
                                                     uint32_t colourKey, int32_t filter,
                                                     int32_t unused);
QX_EXPORT int32_t LoadPCX(const char* file, IDirect3DTexture8** texture);
QX_EXPORT int32_t TextureFactory_IsAlreadyLoaded(const char* name, const char* file);
QX_EXPORT int32_t TextureFactory_GetTextureIDByName(const char* name);
QX_EXPORT int32_t TextureFactory_GetTextureIDByFilename(const char* file);
// destination must hold 512 characters.
QX_EXPORT int32_t TextureFactory_GetTextureName(int32_t id, char* destination);
QX_EXPORT int32_t TextureFactory_SetTextureName(int32_t id, const char* name);
QX_EXPORT int32_t TextureFactory_GetTextureInfo(int32_t id, TextureInfo* info);
QX_EXPORT int32_t TextureFactory_SetTextureMode(int32_t mode);
QX_EXPORT int32_t TextureFactory_SetAutoTransColor(uint32_t keyColour, int32_t second);
QX_EXPORT int32_t TextureFactory_ApplyTexture(int32_t stage, int32_t id);
QX_EXPORT int32_t TextureFactory_ApplyCubeTexture(int32_t stage, int32_t id);
QX_EXPORT int32_t TextureFactory_ApplyBumpTexture(int32_t stage, int32_t id);
QX_EXPORT int32_t TextureFactory_GetDXTexture(int32_t id, IDirect3DTexture8** texture);
QX_EXPORT int32_t TextureFactory_GetDXTextureCube(int32_t id, IDirect3DCubeTexture8** texture);
QX_EXPORT int32_t TextureFactory_GetDXTextureNormal(int32_t id, IDirect3DTexture8** texture);
QX_EXPORT int32_t TextureFactory_GetDXRenderToSurface(int32_t id, ID3DXRenderToSurface** object);
QX_EXPORT int32_t TextureFactory_SetTextureData(int32_t id, IDirect3DTexture8** texture);
QX_EXPORT int32_t TextureFactory_SetCubeTextureData(int32_t id, IDirect3DCubeTexture8** texture);
QX_EXPORT int32_t TextureFactory_SetRenderToTextureData(int32_t id, ID3DXRenderToSurface** object);
QX_EXPORT int32_t TextureFactory_SaveTexture(const char* file, int32_t id, uint32_t dds);
QX_EXPORT int32_t TextureFactory_DeleteTexture(int32_t id);
QX_EXPORT int32_t TextureFactory_UnloadAll();
QX_EXPORT int32_t TextureFactory_DumpToDebug();
QX_EXPORT int32_t TextureFactory_GetFreeTextureMemory();
QX_EXPORT int32_t TextureFactory_GetUsedTextureMemory();

namespace qx {

struct TextureFamily {
    Table<TextureSlot> Textures;
    D3DFORMAT WithAlphaFormat = D3DFMT_A4R4G4B4;
    D3DFORMAT OpaqueFormat = D3DFMT_R5G6B5;
    uint32_t ColorKey[2] = {0, 0}; // for the level loaders
    int64_t StartTextureMemory = 0;
};
extern TextureFamily TheTextures;

// Copies a text into a fixed field, cut to fit; NULL gives the empty text.
template <size_t N> void CopyText(char (&destination)[N], const char* source) {
    std::snprintf(destination, N, "%s", source ? source : "");
}

// The record of an id in 1 ... count - 1 that is in use, else nullptr.
TextureSlot* UsedTexture(int32_t id);

// Releases the record's four interfaces and empties them.
void ReleaseTextureInterfaces(TextureSlot& slot);

// The lookups below find records by what they were told. Records handed out by
// TextureFactory_GetNewTextureId are told; tell of any other record before its Name or FileName
// is written or it is put in use: false when memory runs out, and the caller then changes
// nothing.
bool TellTextureChange(int32_t id);
// A record set free (Used 0).
void TextureRecordFreed(int32_t id);

// The lowest id in use from 1 whose Name (FileName; both) equals the text ignoring case, as a
// scan of the table would find it; 0 when none.
int32_t TextureByName(const char* name);
int32_t TextureByFile(const char* file);
int32_t TextureByFileAndName(const char* file, const char* name);

// Whether a device or D3DX call failed for lack of memory: the layer's, or the driver's for
// the texture's storage.
inline bool RanOutOfMemory(HRESULT hr) {
    return hr == E_OUTOFMEMORY || hr == D3DERR_OUTOFVIDEOMEMORY;
}

// What picture files a loader asking for many (a level's textures) could not make into
// textures, told once at its end.
struct TextureFileProblems {
    ProblemTally Invalid, OutOfMemory;
    void Tell() const;
};

// TextureFactory_LoadTextureFromFile with its failures noted in `problems` rather than logged
// one by one.
int32_t LoadTextureFile(const char* file, const char* name, int32_t width, int32_t height,
                        uint32_t colourKey, int32_t filter, TextureFileProblems& problems);

// A new record holding the texture of the record `source` under another name, as a file loaded
// under a second name does; 0 when the table cannot grow.
int32_t ShareTexture(int32_t source, const char* name);

} // namespace qx
