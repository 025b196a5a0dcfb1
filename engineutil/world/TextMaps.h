#pragma once

// Text maps (TextMaps.cpp): the area models of a "model {" map text with their .mtr
// materials (TextMapMaterials.cpp), a tangent frame per vertex for per-pixel lighting, drawn
// behind a frustum test.
#include "device/Export.h"

#include "D3DXMath.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct D3_Vertex {
    float X, Y, Z;
    float NX, NY, NZ;
    float S, T;
};
static_assert(sizeof(D3_Vertex) == 32);
constexpr DWORD kD3VertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1; // 0x112

struct D3_BumpVertex {
    float X, Y, Z;
    float NX, NY, NZ;
    float TX, TY, TZ;
    float BX, BY, BZ;
    float CX, CY, CZ; // tangent x binormal, turned to the normal's side
    float S, T;
};
static_assert(sizeof(D3_BumpVertex) == 68);

// Loads every .mtr text of directory + "materials", then the map's models. 1 when the map
// was read; 0, with nothing added, when it cannot be opened or is malformed.
QX_EXPORT int32_t D3_Load(const char* path, const char* directory);
QX_EXPORT int32_t D3_RenderAll();
QX_EXPORT int32_t D3_FindMaterial(const char* name, const char* directory);
QX_EXPORT int32_t D3_PrecomputeBumpInfo(const D3_Vertex* vertices, const uint16_t* indices,
                                        D3_BumpVertex* bumpVertices, int32_t vertexCount,
                                        int32_t indexCount);

namespace qx {

struct D3_Surface {
    std::vector<D3_Vertex> Vertices;
    std::vector<D3_BumpVertex> BumpVertices;
    std::vector<uint16_t> Indices;
    int32_t MaterialIndex = -1;
    std::string MaterialName;
    D3DXVECTOR3 Centre{0, 0, 0};
    float Radius = 0;
};

struct D3_Model {
    std::string Name;
    std::vector<D3_Surface> Surfaces;
};

struct D3_MaterialFile {
    std::string Text;
    std::string FileName;
    int32_t Index = 0;
};

struct D3_Material {
    int32_t DiffuseTexture = 0, SpecularTexture = 0, BumpTexture = 0;
    std::string DiffuseMap, SpecularMap, BumpMap;
    int32_t Index = 0;
    std::string Name;
};

struct TextMapLists {
    std::vector<D3_Model> Models;
    std::vector<D3_MaterialFile> MaterialFiles;
    std::vector<D3_Material> Materials;
    std::unordered_map<std::string, int32_t> MaterialsByName; // a map names each many times
};
extern TextMapLists TheTextMaps;

// ReleaseAll's step: the lists only grow while a device lives.
void ReleaseTextMaps();

} // namespace qx
