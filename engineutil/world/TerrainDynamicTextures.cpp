/*
 * Gives a terrain's chunks textures that can be rendered into, paints pictures onto them at world
 * positions, and loads or saves them as BMP files. A terrain works in one of two modes, chosen by
 * ExpandedTexture: one texture stretched over all chunks and reached through chunk 0, or one
 * texture per chunk. Creation stores the texture size as the slot's viewport, and later painting
 * reuses that viewport. Painting carries the world rectangle into terrain space, then into the
 * pixels of each texture it reaches, and draws a quad there.
 */
#include "world/Terrain.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "resources/RenderSurfaces.h"
#include "resources/Screen2D.h"
#include "resources/Textures.h"

#include "D3DXTexture.h"

#include <set>
#include <string>

using namespace qx;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// File names are built in 500-character buffers: the name, a chunk number and ".bmp".
constexpr size_t kLongestName = 495;

// A world point carried into the terrain's own space: (x, z).
struct LocalPoint {
    float X, Z;
};

LocalPoint ToLocal(TerrainSlot& terrain, float x, float z) {
    // The world matrix is rebuilt only on demand, so a terrain moved since the last use would
    // otherwise be inverted with its old placement.
    RefreshWorldMatrix(terrain);
    D3DXMATRIX inverse;
    // A matrix without an inverse, such as one with a zero scale, falls back to identity, and the
    // world coordinates then pass through unchanged.
    if (!D3DXMatrixInverse(&inverse, nullptr, &terrain.WorldMatrix))
        D3DXMatrixIdentity(&inverse);
    D3DXVECTOR3 world{x, 0, z}, local;
    D3DXVec3TransformCoord(&local, &world, &inverse);
    return {local.x, local.z};
}

// Changes the requested size in place to one the device accepts for render targets. Callers use
// the adjusted size for both surface and viewport, so the two agree. Without a device, or with a
// size of zero or less, the values stay as given.
void AdjustForRenderTarget(int32_t& width, int32_t& height) {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device || width <= 0 || height <= 0)
        return;
    UINT w = UINT(width), h = UINT(height);
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DXCheckTextureRequirements(device, &w, &h, nullptr, D3DUSAGE_RENDERTARGET, &format,
                                 D3DPOOL_DEFAULT);
    width = int32_t(w);
    height = int32_t(h);
}

// With wrapping, texture coordinates outside 0 to 1 repeat the picture, which painting with its
// own scale and offset can need.
void WrapStage(IDirect3DDevice8* device, DWORD stage) {
    device->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
}

// One 2D quad with white-or-given corners into the surface rendering has started on.
void DrawQuad(float x1, float y1, float x2, float y2, uint32_t colour, float u1, float v1, float u2,
              float v2, int32_t texture) {
    Screen2D_Start();
    Screen2D_DrawTexture(x1, y1, x2, y2, colour, colour, colour, colour, u1, v1, u2, v2, texture);
    Screen2D_End();
}

// Makes a cleared render surface, optionally holding a copy of a texture; 0 when it cannot be
// made or rendering into it is refused (nothing is then drawn into the back buffer).
int32_t NewDynamicSurface(TerrainSlot& terrain, int32_t width, int32_t height, int32_t copyFrom,
                          const float (&copyRect)[4], float (&uv)[4]) {
    const int32_t surface = TextureFactory_CreateRenderSurface(width, height, 0);
    if (surface < 1)
        return 0;
    // Rendering uses the slot's viewport, so SetDynViewport has to run before this function. When
    // the start is refused, the new surface is deleted again because no chunk refers to it yet.
    if (!TextureFactory_StartRender(surface, &terrain.DynViewport, D3DCUBEMAP_FACE_POSITIVE_X)) {
        TextureFactory_DeleteTexture(surface);
        return 0;
    }
    IDirect3DDevice8* device = CurrentDevice();
    // The surface starts as opaque black, which is what remains when there is no texture to copy.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    WrapStage(device, 0);
    if (copyFrom)
        DrawQuad(copyRect[0], copyRect[1], copyRect[2], copyRect[3], kWhite, uv[0], uv[1], uv[2],
                 uv[3], copyFrom);
    TextureFactory_EndRender(surface);
    return surface;
}

// One viewport serves the whole terrain, so the dynamic textures of its chunks share a single
// size.
void SetDynViewport(TerrainSlot& terrain, int32_t width, int32_t height) {
    terrain.DynViewport = D3DVIEWPORT8{0, 0, DWORD(width), DWORD(height), 0.0f, 1.0f};
}

// A rectangle in a texture's pixels; false when it lies wholly beside the texture.
struct PixelRect {
    // The two corners may come in either order, since they follow the caller's points and the
    // terrain's rotation.
    float X1, Z1, X2, Z2;
    bool Reaches(float width, float height) const {
        // A rectangle is rejected only when both ends lie beyond the same edge. With a width of
        // 256, X1 = -10 and X2 = 300 still count because the rectangle spans the texture, while
        // 260 and 300 do not.
        return !((X1 > width && X2 > width) || (X1 < 0 && X2 < 0) || (Z1 > height && Z2 > height) ||
                 (Z1 < 0 && Z2 < 0));
    }
};

// With Own set, texture coordinates come from the pixel position times Us, Vs plus Uo, Vo.
// Otherwise those four values are ignored.
struct Painting {
    int32_t Texture;
    uint32_t Colour;
    int32_t Own;
    float Us, Vs, Uo, Vo;
};

// Paints into one dynamic texture; false when rendering into it was refused.
bool PaintInto(TerrainSlot& terrain, int32_t target, const PixelRect& r, const Painting& p) {
    WrapStage(CurrentDevice(), 0);
    if (!TextureFactory_StartRender(target, &terrain.DynViewport, D3DCUBEMAP_FACE_POSITIVE_X)) {
        AddLog("LANDSCAPE : Terrain_DynDrawTexture : texture %d can't be rendered into, skipped",
               target);
        return false;
    }
    // With Us = 0.01 and Uo = 0.25, pixels 50 to 150 get coordinates 0.75 to 1.75, so the picture
    // repeats across the rectangle. Without own coordinates it is stretched once over the
    // rectangle, slightly inset because filtering at a wrapped edge can mix in the opposite side.
    if (p.Own)
        DrawQuad(r.X1, r.Z1, r.X2, r.Z2, p.Colour, r.X1 * p.Us + p.Uo, r.Z1 * p.Vs + p.Vo,
                 r.X2 * p.Us + p.Uo, r.Z2 * p.Vs + p.Vo, p.Texture);
    else
        DrawQuad(r.X1, r.Z1, r.X2, r.Z2, p.Colour, 0.002f, 0.002f, 0.998f, 0.998f, p.Texture);
    TextureFactory_EndRender(target);
    return true;
}

// The size of a texture record, or false when there is none.
bool TextureSize(int32_t texture, float& width, float& height) {
    // Also serves as the test for a successful load. The outputs are left untouched when the
    // result is false.
    const TextureSlot* slot = UsedTexture(texture);
    if (!slot)
        return false;
    width = float(slot->Width);
    height = float(slot->Height);
    return true;
}

// Saving and loading both build names here, which keeps them matched: the name land gives
// land0.bmp for chunk 0 and land12.bmp for chunk 12.
std::string ChunkFileName(const std::string& name, size_t chunk) {
    return name + std::to_string(chunk) + ".bmp";
}

// Names longer than the file-name buffers are refused rather than cut to another file's name.
bool UsableName(const char* name, const char* caller) {
    if (name && std::char_traits<char>::length(name) <= kLongestName)
        return true;
    AddLog("LANDSCAPE : %s : the file name is missing or too long", caller);
    return false;
}

} // namespace

int32_t Terrain_CreateDynExpandTexture(int32_t id, int32_t width, int32_t height, int32_t copy) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    AdjustForRenderTarget(width, height);
    if (!terrain->Generated()) {
        AddLog("LANDSCAPE : Couldn't create expanded texture on a non-existing terrain.");
        return 0;
    }
    AddLog("LANDSCAPE : Creating dynamic expanded texture (%dx%d)", width, height);
    SetDynViewport(*terrain, width, height);
    float rect[4] = {-1, -1, float(width), float(height)}, uv[4] = {0, 0, 1, 1};
    // The copy source is chunk 0's texture, which must therefore already hold the picture meant
    // for the whole terrain. If that chunk has none, the surface stays black.
    const int32_t surface =
        NewDynamicSurface(*terrain, width, height, copy ? terrain->Chunks[0].Texture : 0, rect, uv);
    if (!surface) {
        AddLog("LANDSCAPE : Terrain_CreateDynExpandTexture : Couldn't create dynamic expanded "
               "texture. Might be "
               "because you're out of video memory");
        return 0;
    }
    Terrain_ExpandTexture(id, surface, 0, 0, terrain->ChunksX, terrain->ChunksZ, 0);
    // From here on painting, saving and destroying take the texture from chunk 0 alone.
    terrain->ExpandedTexture = 1;
    AddLog("LANDSCAPE : Successfully created the dynamic expanded texture.");
    return 1;
}

int32_t Terrain_CreateDynTextures(int32_t id, int32_t width, int32_t height, int32_t copy,
                                  int32_t) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    AdjustForRenderTarget(width, height);
    if (!terrain->Generated()) {
        AddLog("LANDSCAPE : Terrain_CreateDynTextures : Couldn't create dynamic textures since the "
               "terrain is empty");
        return 0;
    }
    AddLog("LANDSCAPE : Creating dynamic texture (%dx%d)", width, height);
    SetDynViewport(*terrain, width, height);
    float rect[4] = {0, 0, float(width), float(height)}, uv[4] = {0, 0, 0.999f, 0.999f};
    // Stops at the first chunk that fails; the chunks before it already hold their new surfaces.
    for (size_t k = 0; k < terrain->Chunks.size(); ++k) {
        TerrainChunk& chunk = terrain->Chunks[k];
        const int32_t surface =
            NewDynamicSurface(*terrain, width, height, copy ? chunk.Texture : 0, rect, uv);
        if (!surface) {
            AddLog("LANDSCAPE : Terrain_CreateDynTextures : Couldn't create the dynamic texture of "
                   "chunk %d",
                   int32_t(k));
            return 0;
        }
        // Replaced only after the surface has been filled, because the chunk's previous texture is
        // the source of the copy.
        chunk.Texture = surface;
    }
    AddLog("LANDSCAPE : Dynamic Textures successfully created !");
    return 1;
}

int32_t Terrain_DestroyDynTextures(int32_t id, int32_t deleteFlag) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    // Chunks may share a texture, and the set makes sure that each one is released and deleted
    // once.
    std::set<int32_t> concerned;
    if (terrain->ExpandedTexture == 1) {
        if (!terrain->Chunks.empty())
            concerned.insert(terrain->Chunks[0].Texture);
    } else {
        for (const TerrainChunk& chunk : terrain->Chunks)
            concerned.insert(chunk.Texture);
    }
    for (int32_t texture : concerned) {
        TextureSlot* slot = UsedTexture(texture);
        if (!slot)
            continue;
        // With deleteFlag at 0 only the render interface and the surface kind are dropped. The
        // texture record and the chunks' references to it remain.
        if (slot->RenderToSurface) {
            slot->RenderToSurface->Release();
            slot->RenderToSurface = nullptr;
        }
        if (slot->Kind == kRenderSurfaceKind)
            slot->Kind = 0;
        if (deleteFlag)
            TextureFactory_DeleteTexture(texture);
    }
    // Every chunk is cleared, in expanded mode too, so that none keeps the number of a deleted
    // texture.
    if (deleteFlag)
        for (TerrainChunk& chunk : terrain->Chunks)
            chunk.Texture = 0;
    return 1;
}

int32_t Terrain_DynDrawTexture(int32_t id, int32_t texture, float x1, float z1, float x2, float z2,
                               uint32_t colour, int32_t blend, int32_t own, float us, float vs,
                               float uo, float vo) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    IDirect3DDevice8* device = CurrentDevice();
    if (!terrain || !device)
        return 0;
    // Only the two opposite corners are transformed. On a rotated terrain the painted area is
    // therefore the rectangle between them along the terrain's own axes, not the turned world
    // rectangle.
    const LocalPoint a = ToLocal(*terrain, x1, z1), b = ToLocal(*terrain, x2, z2);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? 1 : 0);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, blend ? 1 : 0);
    // The picture is weighted by its alpha and the existing texture by the remainder, so an alpha
    // of one half mixes them equally.
    if (blend) {
        device->SetRenderState(D3DRS_ALPHAREF, 2);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    const Painting painting{texture, colour, own, us, vs, uo, vo};
    bool painted = true;
    if (terrain->ExpandedTexture == 0) {
        for (TerrainChunk& chunk : terrain->Chunks) {
            float w = 0, h = 0;
            if (!TextureSize(chunk.Texture, w, h))
                continue;
            // A chunk spans 256 local units. For a chunk starting at x = 256 with a texture 128
            // wide, local x = 320 becomes (320 - 256) * 128 / 256 = pixel 32.
            const PixelRect r{(a.X - chunk.BoxMin.x) * w / 256, (a.Z - chunk.BoxMin.z) * h / 256,
                              (b.X - chunk.BoxMin.x) * w / 256, (b.Z - chunk.BoxMin.z) * h / 256};
            // The painting call stands before the flag, so a refusal in one chunk is remembered
            // without stopping the chunks after it.
            if (r.Reaches(w, h))
                painted = PaintInto(*terrain, chunk.Texture, r, painting) && painted;
        }
    } else {
        const TerrainChunk& first = terrain->Chunks[0];
        float w = 0, h = 0;
        if (!TextureSize(first.Texture, w, h))
            return 0;
        // The single texture covers the whole terrain: 512 pixels over 4 chunks give 512 / 1024 =
        // 0.5 pixel per unit.
        const float sx = w / (float(terrain->ChunksX) * 256),
                    sz = h / (float(terrain->ChunksZ) * 256);
        const PixelRect r{(a.X - first.BoxMin.x) * sx, (a.Z - first.BoxMin.z) * sz,
                          (b.X - first.BoxMin.x) * sx, (b.Z - first.BoxMin.z) * sz};
        // A rectangle beside the terrain gives 0 here, whereas in the mode with a texture per
        // chunk touching no chunk still gives 1.
        if (!r.Reaches(w, h))
            return 0;
        painted = PaintInto(*terrain, first.Texture, r, painting);
    }
    WrapStage(device, 0);
    WrapStage(device, 1);
    return painted ? 1 : 0;
}

int32_t Terrain_LoadDynTexture(int32_t id, const char* name, int32_t dynamic, int32_t expanded) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    if (!terrain->Generated()) {
        AddLog(
            "LANDSCAPE : Terrain_LoadDynTexture : Couldn't load the textures in a EMPTY landscape");
        return 0;
    }
    if (!UsableName(name, "Terrain_LoadDynTexture"))
        return 0;
    float w = 0, h = 0;
    if (expanded) {
        const std::string file = std::string(name) + ".bmp";
        const int32_t texture =
            TextureFactory_LoadTextureFromFile(file.c_str(), "DynTexture", -1, -1, 0, 0, 0);
        if (!TextureSize(texture, w, h)) {
            AddLog("LANDSCAPE : Terrain_LoadDynTexture : couldn't load %s", file.c_str());
            return 0;
        }
        // The loaded picture has to be spread over the chunks first, because the dynamic surface
        // made next copies whatever chunk 0 holds.
        Terrain_ExpandTexture(id, texture, 0, 0, terrain->ChunksX, terrain->ChunksZ, 0);
        return dynamic ? Terrain_CreateDynExpandTexture(id, int32_t(w), int32_t(h), 1) : 1;
    }
    // Each chunk takes its texture as soon as it is loaded, so a missing file ends the call with
    // the earlier chunks already changed.
    for (size_t k = 0; k < terrain->Chunks.size(); ++k) {
        const std::string file = ChunkFileName(name, k), textureName = "DynTex" + std::to_string(k);
        const int32_t texture =
            TextureFactory_LoadTextureFromFile(file.c_str(), textureName.c_str(), -1, -1, 0, 0, 0);
        if (!TextureSize(texture, w, h)) {
            AddLog("LANDSCAPE : Terrain_LoadDynTexture : couldn't load %s", file.c_str());
            return 0;
        }
        terrain->Chunks[k].Texture = texture;
    }
    // The size passed on is that of the last chunk's file. Pictures of another size are stretched
    // to it when they are copied.
    return dynamic ? Terrain_CreateDynTextures(id, int32_t(w), int32_t(h), 1, 0) : 1;
}

int32_t Terrain_SaveDynTextures(int32_t id, const char* name) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain || !UsableName(name, "Terrain_SaveDynTextures"))
        return 0;
    bool saved = true;
    if (terrain->ExpandedTexture == 1) {
        if (!terrain->Chunks.empty())
            saved = TextureFactory_SaveTexture((std::string(name) + ".bmp").c_str(),
                                               terrain->Chunks[0].Texture, 0);
    } else {
        // The save stands before the flag in the expression, so the remaining chunks are still
        // written after one has failed, and the result is 1 only if all succeeded.
        for (size_t k = 0; k < terrain->Chunks.size(); ++k)
            saved = TextureFactory_SaveTexture(ChunkFileName(name, k).c_str(),
                                               terrain->Chunks[k].Texture, 0) &&
                    saved;
    }
    return saved ? 1 : 0;
}
