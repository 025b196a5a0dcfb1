#include "world/Terrain.h"

#include "device/QxDevice.h"

#include <algorithm>

using namespace qx;

int32_t Terrain_SetTexture(int32_t id, int32_t texture, int32_t chunk) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    if (terrain->ExpandedTexture == 1)
        AddLog("LAND MANAGER : Switching to Non Expanded texture");
    terrain->ExpandedTexture = 0;
    for (TerrainChunk* c : SelectedChunks(*terrain, chunk))
        c->Texture = texture > 0 ? texture : 0;
    return 0;
}

int32_t Terrain_SetMaterial(int32_t id, int32_t material, int32_t chunk) {
    if (TerrainSlot* terrain = TerrainById(id))
        for (TerrainChunk* c : SelectedChunks(*terrain, chunk))
            c->Material = material;
    return 0;
}

int32_t Terrain_GetTexture(int32_t id, int32_t chunk) {
    TerrainSlot* terrain = TerrainById(id);
    auto selected = terrain && chunk >= 0 ? SelectedChunks(*terrain, chunk) : std::vector<TerrainChunk*>{};
    return selected.empty() ? 0 : selected[0]->Texture;
}

int32_t Terrain_GetMaterial(int32_t id, int32_t chunk) {
    TerrainSlot* terrain = TerrainById(id);
    auto selected = terrain && chunk >= 0 ? SelectedChunks(*terrain, chunk) : std::vector<TerrainChunk*>{};
    return selected.empty() ? 0 : selected[0]->Material;
}

int32_t Terrain_SetDetailTexture(int32_t id, int32_t texture, int32_t chunk) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    for (TerrainChunk* c : SelectedChunks(*terrain, chunk))
        c->DetailTexture = texture;
    return 1;
}

int32_t Terrain_SetDetailMapMode(int32_t id, int32_t operation) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    terrain->DetailMapMode = operation;
    return 1;
}

namespace {

// Coordinates of one set over a chunk's grid: (su * i / (n - 1), sv * j / (n - 1)).
void ScaleCoordinates(TerrainChunk& chunk, float su, float sv, bool detail) {
    const int32_t n = chunk.VertsX;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
            Land_TerrainVertex& v = chunk.Vertices[size_t(j) * n + i];
            float& u = detail ? v.DetailU : v.U;
            float& w = detail ? v.DetailV : v.V;
            u = su * float(i) / float(n - 1);
            w = sv * float(j) / float(n - 1);
        }
}

} // namespace

int32_t Terrain_SetTextureScale(int32_t id, float su, float sv, int32_t chunk) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    if (!terrain)
        return 0;
    for (TerrainChunk* c : SelectedChunks(*terrain, chunk)) {
        ScaleCoordinates(*c, su, sv, false);
        Terrain_RefreshTerrain(id, int32_t(c - terrain->Chunks.data()));
    }
    return 1;
}

int32_t Terrain_SetDetailScale(int32_t id, float su, float sv, int32_t chunk) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    if (!terrain)
        return 0;
    for (TerrainChunk* c : SelectedChunks(*terrain, chunk))
        ScaleCoordinates(*c, su, sv, true);
    Terrain_RefreshTerrain(id, -1);
    return 1;
}

int32_t Terrain_ExpandTexture(int32_t id, int32_t texture, int32_t c0, int32_t r0, int32_t columns, int32_t rows,
                              int32_t detail) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    if (terrain->ExpandedTexture == 0)
        AddLog("LAND MANAGER : Switching to Expanded texture");
    terrain->ExpandedTexture = 1;
    if (!terrain->Generated() || columns <= 0 || rows <= 0)
        return 0;
    const float du = 1.0f / float(columns), dv = 1.0f / float(rows);
    // Columns and rows below 0 or beyond the terrain are skipped.
    for (int32_t r = std::max(r0, 0); r < std::min(int64_t(r0) + rows, int64_t(terrain->ChunksZ)); ++r)
        for (int32_t c = std::max(c0, 0); c < std::min(int64_t(c0) + columns, int64_t(terrain->ChunksX)); ++c) {
            TerrainChunk& chunk = terrain->Chunks[size_t(r) * size_t(terrain->ChunksX) + size_t(c)];
            chunk.Texture = texture;
            const float ub = float(c - c0) * du, vb = float(r - r0) * dv;
            const int32_t n = chunk.VertsX;
            for (int32_t j = 0; j < n; ++j)
                for (int32_t i = 0; i < n; ++i) {
                    Land_TerrainVertex& v = chunk.Vertices[size_t(j) * n + i];
                    v.U = du * float(i) / float(n - 1) + ub;
                    v.V = dv * float(j) / float(n - 1) + vb;
                    if (detail) {
                        v.DetailU = v.U;
                        v.DetailV = v.V;
                    }
                }
        }
    Terrain_RefreshTerrain(id, -1);
    return 1;
}

int32_t Terrain_SetLightmap(int32_t id, int32_t texture) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    if (!terrain->Chunks.empty())
        terrain->Chunks[0].Lightmap = texture;
    return 1;
}

int32_t Terrain_SetLightmapAlpha(int32_t id, float alpha) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    if (terrain->ChunkCount != 0)
        terrain->LightmapAlpha = alpha;
    return 1;
}

int32_t Terrain_SetBumpmapping(int32_t id, int32_t flag, int32_t bumpTexture, int32_t light) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    for (TerrainChunk& c : terrain->Chunks) {
        if (flag) {
            c.BumpTexture = bumpTexture;
            c.BumpLight = light - 1;
        }
        c.Bump = flag ? 1 : 0;
    }
    return 1;
}
