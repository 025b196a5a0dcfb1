#pragma once

// BSP level family: Half-Life version-30 levels held in a level table, loaded into one vertex
// and one index buffer, lit by packed lightmap pages and drawn through the potentially visible
// set.
//   BspLevels.cpp     the table, its exports and entities
//   BspTextures.cpp   the level's textures from files, PAK and WAD packages
//   BspLoader.cpp     the file's lumps into the record, faces into fans
//   BspLightmaps.cpp  face lightmaps packed into pages
//   BspDrawing.cpp    leaf walk, visible leaves and the batched drawing
#include "device/Export.h"
#include "device/Tables.h"

#include "D3D8.h"
#include "D3DXMath.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct BSPVertex { // format 0x212: position, normal, two texture-coordinate sets
    float X, Y, Z;
    float NormalX, NormalY, NormalZ;
    float U, V;                 // surface texture
    float LightmapU, LightmapV; // lightmap page
};
static_assert(sizeof(BSPVertex) == 40);
constexpr DWORD kBSPVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2; // 0x212

struct BSPFace {
    BSPVertex* Vertices; // first vertex in the kept array
    uint32_t* Indices;   // first index in the kept array
    int32_t Plane;
    float LightmapWidth, LightmapHeight; // luxels
    int32_t Texture;                     // texture number of the face's texture info
    int32_t Lightmap; // luxel offset in the lighting lump (-1 none); after packing the page
    int32_t FirstVertex;
    int32_t VertexCount; // 0 for a face the file describes badly
    int32_t IndexCount;
    int32_t FirstIndex;
};

struct BSPTexture {
    int32_t Id; // texture table id, 0 for none
};

struct LightmapPage {
    IDirect3DTexture8* Texture; // owned
    int32_t Width, Height;
    D3DFORMAT Format;
};

struct BSPLeaf {
    int32_t FaceCount;
    int32_t* Faces; // a run of the level's marked faces, which all leaves share
    int32_t FirstMark;
    D3DXVECTOR3 Centre;
    float Radius;
    float Minimum[3], Maximum[3];
    int32_t VisibilityOffset;
};

struct BSPNode {
    int32_t Plane;
    int32_t Front, Back; // a negative child c is the leaf -(c + 1)
};

struct BSPPlane {
    float NormalX, NormalY, NormalZ, Distance;
};

struct BSPModel {
    D3DXVECTOR3 Centre;
    float Radius;
    int32_t Number;
    int32_t HeadNode;
    int32_t FirstFace;
    int32_t VisibleLeaves;
    int32_t FaceCount;
};

struct BSPKeyValue {
    char Key[64];    // cut to fit
    char Value[260]; // cut to fit
};

struct BSPEntity {
    char ClassName[64];
    BSPKeyValue* Pairs;
    int32_t PairCount;
};

// What a frame's walk through the trees and visible sets keeps, made with the level, so that a
// frame costs what the level stores whatever its models and leaves share.
struct BSPFrameWork {
    uint32_t Stamp;      // of the frame, which marks what it has met
    uint32_t* NodeStamp; // per node: the frame that walked it
    int32_t* NodeLeaf;   // per node: the leaf a walk from it ends in, this frame
    int32_t* Path;       // the nodes of the walk in progress
    uint32_t* LeafStamp; // per leaf: the frame that found the camera in it
    uint8_t* LeafMet;    // per leaf from leaf 1, a bit: listed this frame
    int32_t* Rows;       // the distinct visibility offsets of the camera's leaves
    int32_t* MarkCover;  // per marked face: visible leaves whose runs start minus end there
    int32_t* RowSkip;    // per visibility byte: where a row goes on after empty runs (or null)
    int64_t CodesRead;   // of visible sets by the last frame: bytes of bits and runs of none
};

struct BSPLevel {
    int32_t Used;
    int32_t Enabled;
    int32_t Kind;             // 0 a version-30 level, 1 an empty level
    const uint8_t* FileBytes; // only during the load
    int64_t FileSize;
    IDirect3DVertexBuffer8* VertexBuffer;
    IDirect3DIndexBuffer8* IndexBuffer;
    char Path[256];
    char TextureDirectory[256];
    int32_t LeafCount, TextureCount, EdgeCount, PlaneCount, ModelCount, NodeCount;
    int32_t VisibilityBytes, FileVertexCount, FaceCount, LightmapPageCount, EntityCount;
    D3DXMATRIX World;
    BSPFace* Faces;
    BSPTexture* Textures;
    LightmapPage* LightmapPages;
    BSPVertex* Vertices;
    BSPLeaf* Leaves;
    BSPNode* Nodes;
    BSPModel* Models;
    BSPEntity* Entities;
    BSPPlane* Planes;
    uint32_t* Indices;
    uint8_t* Visibility;
    char* EntityText;
    int32_t EntityTextLength;
    int32_t TotalVertices, TotalIndices;
    int32_t UseVisibility, TwoPass, ThirdParameter;
    int32_t* VisibleLeaves;
    int32_t VisibleLeafCount;
    uint8_t* FaceVisible;
    int32_t Complete;      // a whole load went through; only complete levels are drawn
    D3DFORMAT IndexFormat; // 32-bit indices once a level holds more than 65,535 vertices
    int32_t FacesDrawn;    // by the last drawing
    int32_t* Marks;        // the marked faces naming a face, widened; the leaves' runs
    int32_t MarkCount;
    BSPFrameWork Work;
};

QX_EXPORT int32_t BSPSystem_Create();
QX_EXPORT int32_t BSPSystem_Load(int32_t index, const char* path, int32_t reserved1,
                                 int32_t reserved2, const char* textureDirectory,
                                 int32_t namesByNumber);
// The lump pointers are accepted only while the level's own load holds them.
QX_EXPORT int32_t BSPSystem_LoadTextures(int32_t index, const uint8_t* textureLump,
                                         int32_t namesByNumber);
QX_EXPORT int32_t BSPSystem_ParseEntity(int32_t index);
QX_EXPORT int32_t BSPSystem_CombineLightmaps(int32_t index, const uint8_t* lightingLump);
// texels: size x size A8R8G8B8 texels.
QX_EXPORT int32_t BSPSystem_CreateLightmapTexture(int32_t index, int32_t size,
                                                  const uint8_t* texels);
QX_EXPORT int32_t BSPSystem_Destroy(int32_t index);
QX_EXPORT int32_t BSPSystem_DestroyAll();
QX_EXPORT int32_t BSPSystem_SetMatrix(int32_t index, const float* matrix);
QX_EXPORT int32_t BSPSystem_Enable(int32_t index, int32_t flag);
QX_EXPORT int32_t BSPSystem_SetParameters(int32_t index, int32_t useVisibility, int32_t twoPass,
                                          int32_t third);
QX_EXPORT int32_t BSPSystem_RenderAll();
QX_EXPORT int32_t BSPSystem_RenderBSP(int32_t index);

namespace qx {

Table<BSPLevel>& BSPLevels();

// The lumps of the file being loaded, each already checked to lie inside the file.
struct BSPLumps {
    std::span<const uint8_t> Entities, Planes, Textures, Vertices, Visibility, Nodes, TextureInfos,
        Faces, Lighting, Leaves, MarkSurfaces, Edges, SurfaceEdges, Models;
};

// The lumps of the level whose load is running (null when none is).
const BSPLumps* LumpsInLoad(int32_t index);

// Logs that memory ran out for loading the level at path.
void TellLoadOutOfMemory(const char* path);

// A heap block of count records of the level's, zero-filled (one spare, so that an empty table
// is a block too); null when memory runs out.
template <class Record> Record* NewRecords(size_t count) {
    void* block = nullptr;
    if (count > SIZE_MAX / sizeof(Record) - 1 ||
        !ResizeBlock(&block, 0, (count + 1) * sizeof(Record)))
        return nullptr;
    return static_cast<Record*>(block);
}

// Room for a record after the `count` a block of the level's holds. A block of count records
// has room for the next power of two, so its room doubles when full: thousands of records are
// not copied once for each. False when memory runs out.
template <class Record> bool RoomForOneMore(Record*& records, int32_t count) {
    if (count > 0 && (count & (count - 1)) != 0)
        return true;
    void* block = records;
    if (!ResizeBlock(&block, size_t(count) * sizeof(Record),
                     size_t(count > 0 ? 2 * count : 1) * sizeof(Record)))
        return false;
    records = static_cast<Record*>(block);
    return true;
}

// Reads the file's lumps into the record; false (with a log line) for a damaged file or when
// memory runs out.
bool ReadLevel(BSPLevel& level, std::span<const uint8_t> file, BSPLumps& lumps);
// Fills the level's vertex and index buffers from its kept arrays.
bool CreateLevelBuffers(BSPLevel& level);

// False when memory runs out for the pages' records; a page the device does not make is
// logged, and the faces on it are drawn without a lightmap.
bool PackLightmaps(int32_t index, std::span<const uint8_t> lighting);
// False when memory runs out for the texture records; a texture not found or not made is
// logged and left out.
bool LoadLevelTextures(int32_t index, std::span<const uint8_t> textureLump, bool namesByNumber);
// False when memory runs out.
bool ParseEntities(BSPLevel& level);

// The texture lump's headers: false when the lump's table of offsets is damaged.
struct BSPTextureHeader {
    char Name[16];
    int32_t Width, Height; // at least 1
    bool Absent;           // offset -1: a texture the compiler did not find
};
bool ReadTextureHeaders(std::span<const uint8_t> lump, std::vector<BSPTextureHeader>& headers);

// The leaf holding a point (level space) in a model's tree; -1 when the tree is damaged.
int32_t FindLeaf(const BSPLevel& level, int32_t model, const D3DXVECTOR3& point);
// The leaves visible from a leaf into level.VisibleLeaves; for model 0 a leaf without
// visibility data sees every leaf.
void DecompressVisibility(BSPLevel& level, int32_t leaf, int32_t model);
// Makes what the frames' walks keep (level.Work); false when memory runs out.
bool PrepareFrameWork(BSPLevel& level);
void ReleaseFrameWork(BSPLevel& level);
// Flags the faces to draw this frame for a camera at a world position: each leaf seen from
// the camera's leaf in any model, whose sphere passes the frustum test, flags its faces. Each
// node is walked, each distinct visible set read and each leaf tested once a frame. The sets
// read stay within the visibility data's size and a few sets more; past that, every leaf is
// listed, as for a world leaf without visibility data.
void FlagVisibleFaces(BSPLevel& level, const D3DXVECTOR3& camera);
void DrawLevel(BSPLevel& level);

// The 1 x 1 mid-grey lightmap that faces without a lightmap are modulated with.
IDirect3DTexture8* NeutralLightmap();
void ReleaseNeutralLightmap();

} // namespace qx
