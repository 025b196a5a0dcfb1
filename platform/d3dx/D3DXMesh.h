#pragma once

// D3DX-style meshes over the Direct3D-8-style device: a mesh of vertices in a flexible vertex
// format, triangles and a material (attribute) id per triangle, kept in system memory and
// copied to device buffers for drawing; the skin mesh of .x files; the ray and bound helpers.
//   D3DXMesh.cpp       the mesh object, cloning, optimisation, adjacency, drawing
//   D3DXMeshTools.cpp  normals, ray tests, bounds, the sphere
//   D3DXSkinMesh.cpp   the skin mesh and its loader from .x data objects
#include "D3D8.h"
#include "D3DXMath.h"

namespace xfile {
class DataObject;
}

#define D3DXMESH_32BIT 0x001u
#define D3DXMESH_DONOTCLIP 0x002u
#define D3DXMESH_VB_SYSTEMMEM 0x010u
#define D3DXMESH_VB_MANAGED 0x020u
#define D3DXMESH_VB_WRITEONLY 0x040u
#define D3DXMESH_VB_DYNAMIC 0x080u
#define D3DXMESH_IB_SYSTEMMEM 0x100u
#define D3DXMESH_IB_MANAGED 0x200u
#define D3DXMESH_IB_WRITEONLY 0x400u
#define D3DXMESH_IB_DYNAMIC 0x800u
#define D3DXMESH_VB_SOFTWAREPROCESSING 0x8000u
#define D3DXMESH_IB_SOFTWAREPROCESSING 0x10000u
#define D3DXMESH_SYSTEMMEM 0x110u
#define D3DXMESH_MANAGED 0x220u
#define D3DXMESH_WRITEONLY 0x440u
#define D3DXMESH_DYNAMIC 0x880u
#define D3DXMESH_SOFTWAREPROCESSING 0x18000u

#define D3DXMESHOPT_COMPACT 0x01000000u
#define D3DXMESHOPT_ATTRSORT 0x02000000u
#define D3DXMESHOPT_VERTEXCACHE 0x04000000u
#define D3DXMESHOPT_STRIPREORDER 0x08000000u
#define D3DXMESHOPT_IGNOREVERTS 0x10000000u

#define D3DXERR_INVALIDMESH ((HRESULT)0x88760B55u)
#define D3DXERR_SKINNINGNOTSUPPORTED ((HRESULT)0x88760B57u)
#define D3DXERR_TOOMANYINFLUENCES ((HRESULT)0x88760B58u)
#define D3DXERR_LOADEDMESHHASNODATA ((HRESULT)0x88760B5Au)

// Adjacency entries of an edge without a neighbour.
#define D3DX_UNUSED_FACE 0xFFFFFFFFu

struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};

struct D3DXMATERIAL {
    D3DMATERIAL8 MatD3D;
    char* pTextureFilename; // null when the material names no texture
};

struct D3DXBONECOMBINATION {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
    DWORD* BoneId; // one per blend matrix, UINT_MAX for none
};

struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};

struct ID3DXMesh;

struct ID3DXBaseMesh : IUnknown {
    virtual HRESULT DrawSubset(DWORD attribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device,
                                 ID3DXMesh** clone) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    // 16- or 32-bit indices (D3DXMESH_32BIT), three per face.
    virtual HRESULT LockIndexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // With table null: the entry count into size.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
    // Three entries per face: the face across each edge, D3DX_UNUSED_FACE for none. Positions
    // closer than epsilon count as one.
    virtual HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) = 0;

protected:
    ~ID3DXBaseMesh() = default;
};

struct ID3DXMesh : ID3DXBaseMesh {
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // Reorders faces and vertices as the flags ask; every face keeps its corners and its
    // attribute. faceRemap (one per face, may be null) gets each new face's old number.
    virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                    DWORD* faceRemap, ID3DXBuffer** vertexRemap) = 0;

protected:
    ~ID3DXMesh() = default;
};

// The skin of a mesh: its source mesh and, per bone, the vertices it moves and their weights.
struct ID3DXSkinMesh : IUnknown {
    virtual DWORD GetNumBones() = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual HRESULT GetOriginalMesh(ID3DXMesh** mesh) = 0;
    virtual HRESULT GetMaxFaceInfluences(DWORD* maxInfluences) = 0;
    virtual HRESULT GetMaxVertexInfluences(DWORD* maxInfluences) = 0;
    virtual DWORD GetNumBoneInfluences(DWORD bone) = 0;
    virtual HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, float* weights) = 0;
    // A mesh blended by the device: one bone combination per subset.
    virtual HRESULT ConvertToBlendedMesh(DWORD options, const DWORD* adjacencyIn,
                                         DWORD* adjacencyOut, DWORD* numBoneCombinations,
                                         ID3DXBuffer** boneCombinationTable, DWORD* faceRemap,
                                         ID3DXBuffer** vertexRemap, ID3DXMesh** mesh) = 0;
    // A mesh for UpdateSkinnedMesh to write: the source's vertices, faces sorted by attribute.
    virtual HRESULT GenerateSkinnedMesh(DWORD options, float minWeight, const DWORD* adjacencyIn,
                                        DWORD* adjacencyOut, ID3DXMesh** mesh) = 0;
    // Writes every vertex of the source, moved by its bones, into the generated mesh.
    virtual HRESULT UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms,
                                      const D3DXMATRIX* boneInvTransposeTransforms,
                                      ID3DXMesh* mesh) = 0;

protected:
    ~ID3DXSkinMesh() = default;
};

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice8* device, ID3DXMesh** mesh);
UINT D3DXGetFVFVertexSize(DWORD fvf);

// Smooth vertex normals from the faces around each vertex; the mesh needs D3DFVF_NORMAL.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency);
// Removes faces whose corners coincide and splits nothing else; adjacencyOut may equal In.
HRESULT D3DXCleanMesh(ID3DXMesh* mesh, const DWORD* adjacencyIn, ID3DXMesh** cleaned,
                      DWORD* adjacencyOut, ID3DXBuffer** errors);

// Ray (position, direction) against a triangle, both faces: u and v weight p1 and p2, dist
// is along the direction in its lengths; only hits at dist >= 0 count.
BOOL D3DXIntersectTri(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                      const D3DXVECTOR3* rayPos, const D3DXVECTOR3* rayDir, float* u, float* v,
                      float* dist);
// The nearest face of the mesh the ray hits. allHits and countOfHits may be null.
HRESULT D3DXIntersect(ID3DXBaseMesh* mesh, const D3DXVECTOR3* rayPos, const D3DXVECTOR3* rayDir,
                      BOOL* hit, DWORD* faceIndex, float* u, float* v, float* dist,
                      ID3DXBuffer** allHits, DWORD* countOfHits);
BOOL D3DXSphereBoundProbe(const D3DXVECTOR3* centre, float radius, const D3DXVECTOR3* rayPos,
                          const D3DXVECTOR3* rayDir);
BOOL D3DXBoxBoundProbe(const D3DXVECTOR3* min, const D3DXVECTOR3* max, const D3DXVECTOR3* rayPos,
                       const D3DXVECTOR3* rayDir);
HRESULT D3DXComputeBoundingBox(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                               D3DXVECTOR3* min, D3DXVECTOR3* max);
HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* firstPosition, DWORD numVertices,
                                  DWORD stride, D3DXVECTOR3* centre, float* radius);
// A sphere around the origin with position and normal (D3DFVF_XYZ | D3DFVF_NORMAL).
HRESULT D3DXCreateSphere(IDirect3DDevice8* device, float radius, UINT slices, UINT stacks,
                         ID3DXMesh** mesh, ID3DXBuffer** adjacency);

// Reads a Mesh data object of an .x file: polygons are split into triangle fans; normals,
// texture coordinates and vertex colours come with it, vertices split where normals differ.
// materials: D3DXMATERIAL entries, texture names inside the buffer. boneNames: one char*
// per bone; boneTransforms: one D3DXMATRIX offset per bone. Device may be null (no drawing).
HRESULT D3DXLoadSkinMeshFromXof(const xfile::DataObject* meshObject, DWORD options,
                                IDirect3DDevice8* device, ID3DXBuffer** adjacency,
                                ID3DXBuffer** materials, DWORD* numMaterials,
                                ID3DXBuffer** boneNames, ID3DXBuffer** boneTransforms,
                                ID3DXSkinMesh** mesh);
