#include "RenderSurfaces.h"

#include "FrameRateCounter.h"
#include "Textures.h"
#include "device/DeviceState.h"
#include "device/QxDevice.h"

#include "D3DXRenderToSurface.h"

#include <cstring>

namespace qx {

int32_t CurrentRenderSurface = 0;

} // namespace qx

using namespace qx;

namespace {

constexpr const char* kCubeFileName = "Internally created cube";

template <typename T> void releaseInto(T*& pointer) {
    if (pointer)
        pointer->Release();
    pointer = nullptr;
}

// The record a creator fills: the given one, or a new id; nullptr when there is none.
TextureSlot* surfaceRecord(int32_t& id) {
    if (id == 0)
        id = TextureFactory_GetNewTextureId();
    if (!TheTextures.Textures.InRange(id) || id < 1 || !TellTextureChange(id))
        return nullptr;
    return &TheTextures.Textures.Records[id];
}

D3DFORMAT surfaceFormat(bool alpha) {
    D3DFORMAT format = TheDevice.PresentParams.BackBufferFormat;
    if (format == D3DFMT_UNKNOWN)
        return alpha ? D3DFMT_A8R8G8B8 : D3DFMT_R5G6B5;
    if (alpha && format == D3DFMT_X8R8G8B8)
        return D3DFMT_A8R8G8B8;
    if (alpha && format == D3DFMT_R5G6B5)
        return D3DFMT_A1R5G5B5;
    return format;
}

D3DFORMAT depthFormat() {
    D3DFORMAT format = TheDevice.PresentParams.AutoDepthStencilFormat;
    return format == D3DFMT_UNKNOWN ? D3DFMT_D16 : format;
}

void markRenderSurface(TextureSlot& slot, int32_t id, bool cube, D3DFORMAT format, int32_t width,
                       int32_t height) {
    slot.Used = 1;
    slot.Id = id;
    std::snprintf(slot.Name, sizeof slot.Name, cube ? "CubeRenderSurface%d" : "RenderSurface%d",
                  id);
    CopyText(slot.FileName, cube ? kCubeFileName : "Internally created");
    slot.Reserved = 0;
    slot.Kind = kRenderSurfaceKind;
    slot.Format = format;
    slot.Width = width;
    slot.Height = height;
}

// Level 0 of a render surface's texture, or the face of its cube texture.
IDirect3DSurface8* targetSurface(const TextureSlot& slot, D3DCUBEMAP_FACES face) {
    IDirect3DSurface8* surface = nullptr;
    if (slot.Texture)
        slot.Texture->GetSurfaceLevel(0, &surface);
    else if (slot.CubeTexture)
        slot.CubeTexture->GetCubeMapSurface(face, 0, &surface);
    return surface;
}

// A failed copy leaves nothing half-made behind: its record goes back to the table.
int32_t dropCopy(TextureSlot& slot) {
    ReleaseTextureInterfaces(slot);
    slot.Used = 0;
    TextureRecordFreed(slot.Id);
    return 0;
}

bool isCube(const TextureSlot& slot) {
    return std::strcmp(slot.FileName, kCubeFileName) == 0;
}

HRESULT recreateTexture(TextureSlot& slot) {
    IDirect3DDevice8* device = CurrentDevice();
    if (isCube(slot))
        return device->CreateCubeTexture(UINT(slot.Width), 1, D3DUSAGE_RENDERTARGET, slot.Format,
                                         D3DPOOL_DEFAULT, &slot.CubeTexture);
    return device->CreateTexture(UINT(slot.Width), UINT(slot.Height), 1, D3DUSAGE_RENDERTARGET,
                                 slot.Format, D3DPOOL_DEFAULT, &slot.Texture);
}

} // namespace

int32_t TextureFactory_CreateRenderSurface(int32_t width, int32_t height, int32_t id) {
    return TextureFactory_CreateRenderSurface2(width, height, id, 0, 0, 0);
}

int32_t TextureFactory_CreateRenderSurface2(int32_t width, int32_t height, int32_t id,
                                            int32_t alpha, int32_t noDepth, int32_t) {
    IDirect3DDevice8* device = CurrentDevice();
    TextureSlot* slot = device ? surfaceRecord(id) : nullptr;
    if (!slot || width <= 0 || height <= 0)
        return 0;
    D3DFORMAT format = surfaceFormat(alpha != 0);
    UINT w = UINT(width), h = UINT(height);
    D3DFORMAT checked = TheDevice.PresentParams.BackBufferFormat;
    D3DXCheckTextureRequirements(device, &w, &h, nullptr, D3DUSAGE_RENDERTARGET, &checked,
                                 D3DPOOL_DEFAULT);
    ReleaseTextureInterfaces(*slot);
    device->ResourceManagerDiscardBytes(0);
    HRESULT result = D3DXCreateRenderToSurface(device, w, h, format, !noDepth, depthFormat(),
                                               &slot->RenderToSurface);
    if (FAILED(result)) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_CreateRenderSurface : couldn't create the render "
               "to surface, might be a out of memory problem, try to create this rendersurface "
               "just after the engine initialization. DirectX Error number : %d",
               result);
        return 0;
    }
    result = device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                   &slot->Texture);
    if (FAILED(result)) {
        ReleaseTextureInterfaces(*slot);
        AddLog("TEXTURE FACTORY 2 : TextureFactory_CreateRenderSurface : couldn't create the "
               "texture that is associated to the render surface, it could be due to a out of "
               "memory problem, try to create this rendersurface just after the engine "
               "initialization. DirectX Error number : %d",
               result);
        return 0;
    }
    markRenderSurface(*slot, id, false, format, int32_t(w), int32_t(h));
    AddLog("TEXTURE FACTORY 2 : Successfully RenderSurface (%dx%d format:%d) created", w, h,
           format);
    return id;
}

int32_t TextureFactory_CreateCubicRenderSurface(int32_t size, int32_t id) {
    IDirect3DDevice8* device = CurrentDevice();
    TextureSlot* slot = device ? surfaceRecord(id) : nullptr;
    if (!slot || size <= 0)
        return 0;
    // Later creations read these defaults from the global parameters.
    D3DPRESENT_PARAMETERS& params = TheDevice.PresentParams;
    if (params.BackBufferFormat == D3DFMT_UNKNOWN)
        params.BackBufferFormat = D3DFMT_R5G6B5;
    if (params.AutoDepthStencilFormat == D3DFMT_UNKNOWN)
        params.AutoDepthStencilFormat = D3DFMT_D16;
    UINT edge = UINT(size);
    D3DFORMAT format = params.BackBufferFormat;
    D3DXCheckTextureRequirements(device, &edge, &edge, nullptr, D3DUSAGE_RENDERTARGET, &format,
                                 D3DPOOL_DEFAULT);
    format = params.BackBufferFormat;
    ReleaseTextureInterfaces(*slot);
    HRESULT result = D3DXCreateRenderToSurface(device, edge, edge, format, TRUE,
                                               params.AutoDepthStencilFormat,
                                               &slot->RenderToSurface);
    if (FAILED(result)) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_CreateCubicRenderSurface : couldn't create the "
               "render to surface, might be a out of memory problem, try to create this "
               "rendersurface just after the engine initialization. DirectX Error number : %d",
               result);
        return 0;
    }
    result = device->CreateCubeTexture(edge, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                       &slot->CubeTexture);
    if (FAILED(result)) {
        ReleaseTextureInterfaces(*slot);
        AddLog("TEXTURE FACTORY 2 : TextureFactory_CreateCubicRenderSurface : couldn't create the "
               "cube texture that is associated to the render surface, it could be due to a out "
               "of memory problem, or maybe your 3d card doesn't support this feature. DirectX "
               "Error number : %d",
               result);
        return 0;
    }
    markRenderSurface(*slot, id, true, format, int32_t(edge), int32_t(edge));
    AddLog("TEXTURE FACTORY 2 : Successfully Cubic RenderSurface (%dx%d format:%d) created", edge,
           edge, format);
    return id;
}

int32_t TextureFactory_StartRender(int32_t id, D3DVIEWPORT8* viewport, D3DCUBEMAP_FACES face) {
    TextureSlot* slot = UsedTexture(id);
    if (!slot) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_StartRender : You are trying to render on a "
               "non active/created render surface => %d",
               id);
        return 0;
    }
    if (slot->Kind != kRenderSurfaceKind) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_StartRender : You are trying to render on a "
               "texture that is not a render to surface.");
        return 0;
    }
    IDirect3DSurface8* surface =
        viewport && uint32_t(face) < 6 ? targetSurface(*slot, face) : nullptr;
    if (!surface || !slot->RenderToSurface) {
        if (surface)
            surface->Release();
        AddLog("TEXTURE FACTORY 2 : TextureFactory_StartRender : Couldn't get the surface to "
               "render on.");
        return 0;
    }
    viewport->Width = DWORD(slot->Width);
    viewport->Height = DWORD(slot->Height);
    HRESULT result = slot->RenderToSurface->BeginScene(surface, viewport);
    surface->Release();
    if (FAILED(result)) {
        // The caller would draw into nothing: say so instead of reporting success.
        AddLog("TEXTURE FACTORY : RenderSurface StartRender failed, because BeginScene was "
               "already called. Be sure to call this function outside a QX.Clear/QX.RenderToScreen "
               "block");
        return 0;
    }
    CurrentRenderSurface = id;
    return 1;
}

int32_t TextureFactory_EndRender(int32_t id) {
    TextureSlot* slot = UsedTexture(id);
    if (id != CurrentRenderSurface || !slot) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_EndRender : You are trying to stop rendering on "
               "a rendersurface that hasn't been started");
        return 0;
    }
    if (!slot->RenderToSurface || FAILED(slot->RenderToSurface->EndScene())) {
        AddLog("TEXTURE FACTORY : RenderSurface EndRender failed, because either StartRender "
               "wasn't called, or you're trying to render to a rendersurface in a "
               "QX.Clear/QX.RenderToScreen block.");
        return 0;
    }
    return 1;
}

int32_t TextureFactory_CreateTextureFromRenderSurface(int32_t sourceId, int32_t width,
                                                      int32_t height, uint32_t colourKey) {
    TextureSlot* source = UsedTexture(sourceId);
    if (!source) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_CreateTextureFromRenderSurface : You are trying "
               "to create a texture from a non existing texture ");
        return 0;
    }
    if (source->Kind != kRenderSurfaceKind) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_CreateTextureFromRenderSurface : You are trying "
               "to create a texture from a non render surface texture ");
        return 0;
    }
    IDirect3DDevice8* device = CurrentDevice();
    int32_t id = device && width > 0 && height > 0 ? TextureFactory_GetNewTextureId() : 0;
    if (id < 1)
        return 0;
    source = &TheTextures.Textures.Records[sourceId]; // the table may have moved
    TextureSlot& copy = TheTextures.Textures.Records[id];
    copy.Used = 1;
    copy.Id = id;
    copy.Kind = 0;
    ReleaseTextureInterfaces(copy);
    copy.Name[0] = copy.FileName[0] = '\0';
    copy.Width = width;
    copy.Height = height;
    copy.Format = colourKey ? TheTextures.WithAlphaFormat : TheTextures.OpaqueFormat;
    HRESULT result = device->CreateTexture(UINT(width), UINT(height), 1, 0, copy.Format,
                                           D3DPOOL_MANAGED, &copy.Texture);
    if (FAILED(result)) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_CreateTextureFromRenderSurface : Create texture "
               "(%dx%d format : %d) failed without reason: DX error : %d",
               width, height, copy.Format, result);
        return dropCopy(copy);
    }
    IDirect3DSurface8* destination = nullptr;
    if (FAILED(copy.Texture->GetSurfaceLevel(0, &destination))) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_CreateTextureFromRenderSurface : Surface "
               "coudln't be obtained from the created texture.");
        return dropCopy(copy);
    }
    IDirect3DSurface8* from = nullptr;
    if (!source->Texture || FAILED(source->Texture->GetSurfaceLevel(0, &from))) {
        destination->Release();
        AddLog("TEXTURE FACTORY 2 : TextureFactory_CreateTextureFromRenderSurface : Surface "
               "couldn't be obtained from the render surface.");
        return dropCopy(copy);
    }
    RECT whole{0, 0, source->Width, source->Height};
    result = D3DXLoadSurfaceFromSurface(destination, nullptr, nullptr, from, nullptr, &whole,
                                        D3DX_FILTER_POINT, colourKey);
    destination->Release();
    from->Release();
    if (FAILED(result)) {
        AddLog("TEXTURE FACTORY 2 : TextureFactory_CreateTextureFromRenderSurface : Surface "
               "couldn't be copied in the new texture. DirectX error : %d",
               result);
        return dropCopy(copy);
    }
    return id;
}

int32_t TextureFactory_OnLostAll() {
    Table<TextureSlot>& table = TheTextures.Textures;
    for (int32_t id = 1; id < table.Count; ++id) {
        TextureSlot& slot = table.Records[id];
        if (!slot.Used || slot.Kind != kRenderSurfaceKind)
            continue;
        releaseInto(slot.Texture);
        releaseInto(slot.CubeTexture);
        if (slot.RenderToSurface)
            slot.RenderToSurface->OnLostDevice();
        slot.Kind = kRenderSurfaceLostKind;
    }
    ReleaseFrameRateBuffer();
    return 1;
}

int32_t TextureFactory_OnResetAll() {
    Table<TextureSlot>& table = TheTextures.Textures;
    for (int32_t id = 1; id < table.Count && CurrentDevice(); ++id) {
        TextureSlot& slot = table.Records[id];
        if (!slot.Used || slot.Kind != kRenderSurfaceLostKind)
            continue;
        recreateTexture(slot);
        slot.Kind = kRenderSurfaceKind;
        if (slot.RenderToSurface)
            slot.RenderToSurface->OnResetDevice();
    }
    if (!CreateFrameRateBuffer()) {
        AddLog("TEXTURE FACTORY : Couldn't recreate the vertex buffer for fps display.");
        return 0;
    }
    return 1;
}
