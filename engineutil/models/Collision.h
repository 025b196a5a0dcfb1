/*
 * Declares exports that keep two kinds of data in the caller's hands: an array of per-face records
 * and an EntityHitResult. The mesh is handed over through a pointer to its pointer.
 * Mesh_CreateNormalArray fills the records, and the two mesh ray tests take them as read-only
 * input, so that call comes first. The triangle tests need no mesh or records.
 */
#pragma once

// Collision family: a bounce, ray tests of segments against the caller's D3DX meshes and
// single triangles, per-face normals, mesh normals and picture-file facts (Collision.cpp).
#include "Entities.h"

#include "D3DXMesh.h"

#include <cstdint>

// One record per face, as Mesh_CreateNormalArray writes it (24 bytes).
struct FaceNormalRecord {
    // Together with PointOnFace this fixes the face's plane: p lies on it when dot(Normal, p -
    // PointOnFace) is 0.
    D3DXVECTOR3 Normal;
    D3DXVECTOR3 PointOnFace;
};
// Two vectors of 12 bytes each. Callers step through the array at this stride, so an added field
// would shift every record after the first.
static_assert(sizeof(FaceNormalRecord) == 24);

QX_EXPORT int32_t Physics_Bounce(const D3DVECTOR* velocity, const D3DVECTOR* normal, D3DVECTOR* result);
QX_EXPORT int32_t Physics_Sliding(D3DVECTOR* a, D3DVECTOR* b, D3DVECTOR* c, D3DVECTOR* d, D3DVECTOR* e);
QX_EXPORT int32_t D3DX_ComputeNormals(ID3DXMesh** mesh, const uint32_t* adjacency);
QX_EXPORT int32_t Mesh_Collision(ID3DXMesh** mesh, const FaceNormalRecord* faces,
                                 const D3DXVECTOR3* sphereCentre, float sphereRadius,
                                 const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax,
                                 const uint32_t* faceValues, const D3DXVECTOR3* start,
                                 const D3DXVECTOR3* end, const D3DXMATRIX* world,
                                 EntityHitResult* hit, int32_t mode);
// The unused argument still holds its place in the list, so callers must pass a value there.
QX_EXPORT int32_t Mesh_AdvancedCollision(ID3DXMesh** mesh, const FaceNormalRecord* faces,
                                         const D3DXVECTOR3* sphereCentre, float sphereRadius,
                                         int32_t unused, const D3DXVECTOR3* start,
                                         const D3DXVECTOR3* end, const D3DXMATRIX* world,
                                         EntityHitResult* hit);
// Writes into storage the caller provides: a mesh of 100 faces needs 2400 bytes.
QX_EXPORT int32_t Mesh_CreateNormalArray(ID3DXMesh** mesh, FaceNormalRecord* faces);
QX_EXPORT int32_t Triangle_RayCollision(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction,
                                        const D3DXVECTOR3* v0, const D3DXVECTOR3* v1,
                                        const D3DXVECTOR3* v2, float* t, float* u, float* v,
                                        D3DXVECTOR3* point, D3DXVECTOR3* normal);
// With no output pointers, the answer can only come back as the return value; D3DX_IntersectTri2
// has outputs for the details.
QX_EXPORT int32_t D3DX_IntersectTri(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1,
                                    const D3DXVECTOR3* p2, const D3DXVECTOR3* position,
                                    const D3DXVECTOR3* direction, float maximum);
QX_EXPORT int32_t D3DX_IntersectTri2(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1,
                                     const D3DXVECTOR3* p2, const D3DXVECTOR3* position,
                                     const D3DXVECTOR3* direction, float* distance, float* u,
                                     float* v, D3DXVECTOR3* normal, D3DXVECTOR3* point);
QX_EXPORT int32_t Imaging_GetFileInfo(const char* path, int32_t* width, int32_t* height,
                                      int32_t* format, int32_t* mipLevels, int32_t* fileFormat);
