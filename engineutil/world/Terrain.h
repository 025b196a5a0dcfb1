#pragma once

// Terrain family: height-map landscapes made of square chunks sharing one triangle strip.
//   TerrainGeneration.cpp  the table, generation, smoothing, normals, placement
//   TerrainQuadtree.cpp    the chunk quadtree, drawing and the per-chunk switches
//   TerrainQueries.cpp     heights, normals, ray picking, point edits and tiling
//   TerrainTexturing.cpp   per-chunk textures, materials, scales, lightmap and bump settings
//   TerrainDynamicTextures.cpp  render surfaces as chunk textures, painted and kept in BMP files
//   TerrainWater.cpp       the water plane
//   TerrainTextureGeneration.cpp  textures painted from height bands
//   TerrainData.cpp        the library's own terrain data file
#include "device/Export.h"
#include "models/Entities.h"
#include "world/TerrainData.h"

#include "D3D8.h"
#include "D3DXMath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The vertex of chunk arrays and vertex buffers (format 0x212).
struct Land_TerrainVertex {
    float X, Y, Z;
    float Nx, Ny, Nz;
    float U, V;             // chunk texture
    float DetailU, DetailV; // detail texture
};
static_assert(sizeof(Land_TerrainVertex) == 40);

constexpr DWORD kTerrainVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;

struct Land_TerrainQuadtree {
    Land_TerrainQuadtree* Children[4]; // (low x, low z), (high x, low z), (low x, high z), (high x, high z)
    Land_TerrainQuadtree* Parent;
    int32_t IsLeaf;
    int32_t Outside; // beyond the terrain; every walk ignores it
    int32_t CellX0, CellZ0, CellX1, CellZ1;
    int32_t Chunk;
    D3DXVECTOR3 BoxMin, BoxMax;
};

QX_EXPORT int32_t Terrain_Create(int32_t id);
QX_EXPORT int32_t Terrain_Generate(int32_t id, const char* file, int32_t precision, int32_t chunksX,
                                   int32_t chunksZ, float x, float y, float z, int32_t radius);
QX_EXPORT int32_t Terrain_GenerateEmptyTerrain(int32_t id, int32_t precision, int32_t chunksX,
                                               int32_t chunksZ, float x, float z);
QX_EXPORT int32_t Terrain_FreeMemory(int32_t id);
QX_EXPORT int32_t Terrain_FreeAll();
QX_EXPORT int32_t Terrain_SetFactorY(int32_t id, float factor);
QX_EXPORT int32_t Terrain_SetHMMode(int32_t mode);
QX_EXPORT int32_t Terrain_SetFlipMode(int32_t flag);
QX_EXPORT int32_t Terrain_ChangeFlipMode(int32_t id, int32_t flag);
QX_EXPORT int32_t Terrain_SetAffineFilter(int32_t id, int32_t enable, int32_t kind,
                                          const float* weights, float level);
QX_EXPORT int32_t Terrain_Affine(int32_t columns, int32_t rows, int32_t radius,
                                 const float* heights, Land_TerrainVertex* vertices);
QX_EXPORT int32_t Terrain_Affine2(int32_t id, int32_t columns, int32_t rows, int32_t radius,
                                  const float* heights, Land_TerrainVertex* vertices);
// The chunk fill on a caller's grid: pixels of 3 bytes whose first byte, times the factor, is
// the height; with the empty flag the heights are left untouched.
QX_EXPORT int32_t Terrain_LoadFromHeightData(int32_t columns, int32_t rows, float invX, float invZ,
                                             float offsetX, float offsetZ, int32_t width,
                                             int32_t height, float* heights,
                                             Land_TerrainVertex* vertices, const uint8_t* pixels,
                                             int32_t precision, float baseX, float baseZ,
                                             int32_t empty, int32_t ignored, float factor);
QX_EXPORT int32_t Terrain_ComputeNormals(int32_t columns, int32_t rows,
                                         Land_TerrainVertex* vertices, float* normalSums);
QX_EXPORT int32_t Terrain_SetPosition(int32_t id, float x, float y, float z);
QX_EXPORT int32_t Terrain_SetRotation(int32_t id, float x, float y, float z);
QX_EXPORT int32_t Terrain_SetScaling(int32_t id, float x, float y, float z);
QX_EXPORT int32_t Terrain_SetMatrix(int32_t id, const D3DXMATRIX* matrix);
QX_EXPORT int32_t Terrain_GetMatrix(int32_t id, D3DXMATRIX* matrix);
QX_EXPORT int32_t Terrain_GetExtent(int32_t id, float* width, float* depth);
QX_EXPORT int32_t Terrain_SaveTerrainData(int32_t id, const char* file, int32_t mode, int32_t offset);
QX_EXPORT int32_t Terrain_LoadTerrainData(int32_t id, const char* file, int32_t offset);

QX_EXPORT int32_t Terrain_GenerateQuadtree(int32_t id);
QX_EXPORT int32_t Terrain_FreeNodes(Land_TerrainQuadtree* node);
QX_EXPORT int32_t Terrain_RecurseChildsForUpdate(Land_TerrainQuadtree* node, float top, float bottom);
QX_EXPORT int32_t Terrain_RecurseTreeForCollision(Land_TerrainQuadtree** list, int32_t* count,
                                                  Land_TerrainQuadtree* node, const D3DXVECTOR3* start,
                                                  const D3DXVECTOR3* direction);
QX_EXPORT int32_t Terrain_UpdateQuadtreeForChunk(int32_t id, int32_t chunk);
QX_EXPORT int32_t Terrain_UpdateQuadtreeForPoint(int32_t id, float x, float z, float y);
QX_EXPORT int32_t Terrain_Render(int32_t id);
QX_EXPORT int32_t Terrain_EnableChunk(int32_t id, int32_t chunk, int32_t flag);
QX_EXPORT int32_t Terrain_EnableChunk2(int32_t id, int32_t column, int32_t row, int32_t flag);
QX_EXPORT int32_t Terrain_IsVisible(int32_t id, int32_t chunk);

QX_EXPORT int32_t Terrain_GetHeight(int32_t id, const D3DXVECTOR3* point, D3DXVECTOR3* result);
QX_EXPORT int32_t Terrain_GetNormal(int32_t id, const D3DXVECTOR3* point, D3DXVECTOR3* normal);
QX_EXPORT int32_t Terrain_RayPicking(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                                     EntityHitResult* hit, int32_t ignored);
QX_EXPORT int32_t Terrain_RayPickingAll(const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                                        EntityHitResult* hit, int32_t nearest);
QX_EXPORT int32_t Terrain_ChangePointAltitude(int32_t id, float x, float z, float y, int32_t add,
                                              int32_t local, int32_t refresh);
QX_EXPORT int32_t Terrain_RefreshTerrain(int32_t id, int32_t chunk);
QX_EXPORT int32_t Terrain_ReComputeNormals(int32_t id, int32_t chunk);
QX_EXPORT int32_t Terrain_SetPagingSystem(int32_t id, int32_t enable, int32_t range);

QX_EXPORT int32_t Terrain_SetTexture(int32_t id, int32_t texture, int32_t chunk);
QX_EXPORT int32_t Terrain_SetMaterial(int32_t id, int32_t material, int32_t chunk);
QX_EXPORT int32_t Terrain_GetTexture(int32_t id, int32_t chunk);
QX_EXPORT int32_t Terrain_GetMaterial(int32_t id, int32_t chunk);
QX_EXPORT int32_t Terrain_SetDetailTexture(int32_t id, int32_t texture, int32_t chunk);
QX_EXPORT int32_t Terrain_SetDetailMapMode(int32_t id, int32_t operation);
QX_EXPORT int32_t Terrain_SetTextureScale(int32_t id, float su, float sv, int32_t chunk);
QX_EXPORT int32_t Terrain_SetDetailScale(int32_t id, float su, float sv, int32_t chunk);
QX_EXPORT int32_t Terrain_ExpandTexture(int32_t id, int32_t texture, int32_t firstColumn, int32_t firstRow,
                                        int32_t columns, int32_t rows, int32_t detail);
QX_EXPORT int32_t Terrain_SetLightmap(int32_t id, int32_t texture);
QX_EXPORT int32_t Terrain_SetLightmapAlpha(int32_t id, float alpha);
QX_EXPORT int32_t Terrain_SetBumpmapping(int32_t id, int32_t flag, int32_t bumpTexture, int32_t light);
QX_EXPORT int32_t Terrain_CreateDynExpandTexture(int32_t id, int32_t width, int32_t height, int32_t copy);
QX_EXPORT int32_t Terrain_CreateDynTextures(int32_t id, int32_t width, int32_t height, int32_t copy,
                                            int32_t ignored);
QX_EXPORT int32_t Terrain_DestroyDynTextures(int32_t id, int32_t deleteFlag);
// Paints a texture at a world rectangle into the dynamic textures it reaches.
QX_EXPORT int32_t Terrain_DynDrawTexture(int32_t id, int32_t texture, float x1, float z1, float x2, float z2,
                                         uint32_t colour, int32_t blend, int32_t own, float us, float vs,
                                         float uo, float vo);
QX_EXPORT int32_t Terrain_LoadDynTexture(int32_t id, const char* name, int32_t dynamic, int32_t expanded);
QX_EXPORT int32_t Terrain_SaveDynTextures(int32_t id, const char* name);

QX_EXPORT int32_t Terrain_SetWaterEnable(int32_t id, int32_t flag);
QX_EXPORT int32_t Terrain_SetWaterAltitude(int32_t id, float height);
QX_EXPORT int32_t Terrain_SetWaterColor(int32_t id, float red, float green, float blue, float alpha);
QX_EXPORT int32_t Terrain_SetWaterTextureScale(int32_t id, float u, float v);
QX_EXPORT int32_t Terrain_SetWaterTexture(int32_t id, int32_t texture);
QX_EXPORT int32_t Terrain_SetWaterEffect(int32_t id, int32_t blend, float alpha, int32_t animate,
                                         int32_t sourceBlend, int32_t destinationBlend, int32_t ignored,
                                         float border);
QX_EXPORT int32_t Terrain_SetWaterAnimation(int32_t id, float a, float b, float speed);
QX_EXPORT int32_t Terrain_SetWaterBumpmapping(int32_t id, int32_t flag, int32_t bumpTexture,
                                              int32_t reflectionTexture, float firstAlpha,
                                              float secondAlpha, float m00, float m01, float m10,
                                              float m11);
QX_EXPORT int32_t Terrain_ComputeWater(int32_t id);
QX_EXPORT int32_t Terrain_TexGenAddLayer(int32_t id, const char* file, int32_t low, int32_t high, float spread,
                                         float tileU, float tileV, float random);
QX_EXPORT int32_t Terrain_TexGenClearLayers(int32_t id);
QX_EXPORT int32_t Terrain_TexGenGenerate(int32_t id, const char* heightmap, const char* output, int32_t size);
QX_EXPORT int32_t Terrain_RenderWater(int32_t id);

namespace qx {

// One corner of the water plane (format 0x142).
struct WaterVertex {
    float X, Y, Z;
    D3DCOLOR Colour;
    float U, V;
};
static_assert(sizeof(WaterVertex) == 24);

// The water plane of a terrain.
struct TerrainWater {
    int32_t Enabled = 0;
    int32_t Blend = 0;
    float Colour[4] = {1, 1, 1, 1};
    float TextureScale[2] = {1, 1};
    float Phase = 0;
    float Altitude = 0;
    int32_t SrcBlend = D3DBLEND_INVSRCALPHA;
    int32_t DestBlend = D3DBLEND_SRCALPHA;
    float Angle = 0;
    int32_t Animate = 0;
    WaterVertex Vertices[4] = {};
    float Border = 0;
    int32_t Texture = 0;
    float Speed = 1;
    int32_t Bump = 0;
    int32_t BumpTexture = 0;
    float BumpMatrix[4] = {};
    float SecondAlpha = 0;
    float FirstAlpha = 0;
    int32_t ReflectionTexture = 0;
};

// A picture layer of texture generation, tied to a band of height-map values.
struct TexGenLayer {
    std::string FileName;
    int32_t Low = 0, High = 255;
    float Spread = 0;
    float TileU = 1, TileV = 1;
    float Random = 0;
};

struct TerrainChunk {
    int32_t VertexCount = 0;
    std::vector<Land_TerrainVertex> Vertices; // row by row, rows along z
    std::vector<float> NormalSums;            // 3 per vertex
    int32_t VertsX = 0, VertsZ = 0;
    D3DXVECTOR3 BoxMin{}, BoxMax{};
    D3DXVECTOR3 SphereCentre{};
    float SphereRadius = 0;
    int32_t Group = 0;
    int32_t BaseVertex = 0;
    int32_t Visible = 0;
    int32_t Material = 0;
    int32_t Texture = 0;
    int32_t DetailTexture = 0;
    int32_t Bump = 0;
    int32_t BumpTexture = 0;
    int32_t BumpLight = 0;
    int32_t Lightmap = 0; // only chunk 0's is read
    int32_t NormalsDirty = 0;
    int32_t Enabled = 1;
    Land_TerrainQuadtree* Leaf = nullptr;
};

struct TerrainVertexGroup {
    IDirect3DVertexBuffer8* VertexBuffer = nullptr;
    int32_t FirstChunk = 0, LastChunk = 0, VertexCount = 0;
};

struct TerrainSlot {
    float FlipSign = 0;
    int32_t Id = 0;
    int32_t ChunksX = 0, ChunksZ = 0;
    int32_t ChunkCount = -1;
    int32_t DetailMapMode = D3DTOP_ADDSIGNED;
    float LightmapAlpha = 1;
    int32_t MatrixDirty = 1;
    std::vector<TerrainChunk> Chunks;
    Land_TerrainQuadtree* Quadtree = nullptr;
    std::vector<TerrainVertexGroup> Groups;
    float AffineWeights[25];
    float AffineLevel = -1;
    D3DXMATRIX WorldMatrix;
    D3DXVECTOR3 Rotation{0, 0, 0};
    D3DXVECTOR3 Scale{1, 1, 1};
    D3DXVECTOR3 Position{0, 0, 0};
    IDirect3DIndexBuffer8* IndexBuffer = nullptr;
    int32_t IndexCount = 0;
    int32_t ExpandedTexture = 0;
    D3DVIEWPORT8 DynViewport{}; // the whole of a dynamic texture
    int32_t Precision = 0;
    float FactorY = 0;
    int32_t PagingEnabled = 0, PagingRange = 0;
    TerrainWater Water;
    std::vector<TexGenLayer> TexGenLayers;

    TerrainSlot();
    bool Generated() const { return ChunkCount > 0; }
    int32_t GridSide() const { return 256 / Precision + 1; }
};

struct TerrainFamily {
    std::vector<std::unique_ptr<TerrainSlot>> Terrains;
    float DefaultFlipSign = 1;
    int32_t HeightmapMode = 0;
    int32_t ProgressStages[5] = {0, 0, 0, 0, 0};
};
extern TerrainFamily TheTerrains;

// The record of a created id, or nullptr.
TerrainSlot* TerrainById(int32_t id);
// The record of a generated terrain, or nullptr.
TerrainSlot* GeneratedTerrain(int32_t id);
// Rebuilds WorldMatrix from the placement when it is marked dirty.
void RefreshWorldMatrix(TerrainSlot& terrain);
// The chunks a selector names: every chunk for -1, else the one of that index (none outside).
std::vector<TerrainChunk*> SelectedChunks(TerrainSlot& terrain, int32_t chunk);
// Uploads one chunk's vertices into its group's buffer and refreshes its sphere.
void UploadChunk(TerrainSlot& terrain, int32_t chunk);
// The cell triangles of a grid, corner vertex k = row * n + column, in the order the ray
// tests name them; the diagonal follows the shared strip.
void CellTriangles(int32_t n, int32_t column, int32_t row, int32_t (&corners)[2][3]);
// Ray against triangle, edges included: the distance t along direction and the weights u, v of
// the second and third corners.
bool RayHitsTriangle(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                     const D3DXVECTOR3& start, const D3DXVECTOR3& direction, float& u, float& v,
                     float& t);
// Recomputes the bounding box of a chunk from its vertices.
void ComputeChunkBox(TerrainChunk& chunk);

} // namespace qx
