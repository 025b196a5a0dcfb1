/*
 * Tests segments against meshes, their bounding volumes and single triangles, and adds a velocity
 * bounce, face normal building and image file queries. The mesh tests take a world segment, bring
 * it into mesh space with toModelSpace, test it there and turn the hit point and normal back to
 * the world. Their face normals come from a table indexed by face number, which
 * Mesh_CreateNormalArray can fill and which must exist before a per-face test. Nothing is kept
 * between calls.
 */
#include "Collision.h"

#include "BoundingVolumes.h"

#include "device/DeviceState.h"
#include "device/Paths.h"

#include "D3DXTexture.h"

#include <cmath>
#include <cstring>

namespace {

D3DXVECTOR3 sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

D3DXVECTOR3 along(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float t) {
    return {origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t};
}

float length(const D3DXVECTOR3& v) {
    // Squares are summed in double, so large components do not overflow before the root is taken.
    return float(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
}

// The segment in the mesh's own space: start, unit direction and length.
struct ModelRay {
    D3DXVECTOR3 Start, Direction;
    // Measured in mesh units: under a world scale of 2, a segment 10 long in the world has Length
    // 5.
    float Length = 0;
};

// Returns false when world has no inverse, as with a zero scale. A segment of no length gives a
// zero Direction and Length 0.
bool toModelSpace(const D3DXVECTOR3* start, const D3DXVECTOR3* end, const D3DXMATRIX* world, ModelRay& ray) {
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, world))
        return false;
    D3DXVECTOR3 e;
    D3DXVec3TransformCoord(&ray.Start, start, &inverse);
    D3DXVec3TransformCoord(&e, end, &inverse);
    D3DXVECTOR3 d = sub(e, ray.Start);
    ray.Length = length(d);
    D3DXVec3Normalize(&ray.Direction, &d);
    return true;
}

// The mesh's nearest face along the ray, within the mesh's face count.
bool intersect(ID3DXMesh* mesh, const ModelRay& ray, DWORD& face, float& u, float& v, float& d) {
    BOOL hit = FALSE;
    if (FAILED(D3DXIntersect(mesh, &ray.Start, &ray.Direction, &hit, &face, &u, &v, &d, nullptr, nullptr)))
        return false;
    return hit && face < mesh->GetNumFaces();
}

} // namespace

int32_t Physics_Bounce(const D3DVECTOR* velocity, const D3DVECTOR* normal, D3DVECTOR* result) {
    // Copies are taken first, so result may be the same vector as either input. normal must have
    // unit length.
    D3DXVECTOR3 v{velocity->x, velocity->y, velocity->z}, n{normal->x, normal->y, normal->z}, d, r;
    float speed = length(v);
    D3DXVec3Normalize(&d, &v);
    // Reflection is d - 2(d·n)n. Velocity (3, -4, 0) on normal (0, 1, 0) has speed 5 and d = (0.6,
    // -0.8, 0), so k = 1.6 and the result is (3, 4, 0).
    float k = -2 * D3DXVec3Dot(&d, &n);
    D3DXVECTOR3 reflected = along(d, n, k);
    // Normalising again before the speed is applied keeps the speed unchanged by rounding.
    D3DXVec3Normalize(&r, &reflected);
    *result = {r.x * speed, r.y * speed, r.z * speed};
    return 1;
}

int32_t Physics_Sliding(D3DVECTOR*, D3DVECTOR*, D3DVECTOR*, D3DVECTOR*, D3DVECTOR*) {
    return 1;
}

int32_t D3DX_ComputeNormals(ID3DXMesh** mesh, const uint32_t* adjacency) {
    if (mesh && *mesh)
        D3DXComputeNormals(*mesh, adjacency);
    // The result is 1 with or without a mesh, so it does not tell whether normals were computed.
    return 1;
}

// mode picks the test: 0 the box, 1 the sphere, 2 the sphere and then the mesh's faces. The record
// is cleared at the start, so a miss does not leave an earlier hit behind.
int32_t Mesh_Collision(ID3DXMesh** mesh, const FaceNormalRecord* faces,
                       const D3DXVECTOR3* sphereCentre, float sphereRadius,
                       const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxMax,
                       const uint32_t* faceValues, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                       const D3DXMATRIX* world, EntityHitResult* hit, int32_t mode) {
    if (!hit)
        return 0;
    *hit = EntityHitResult{};
    ModelRay ray;
    if (!start || !end || !world || !toModelSpace(start, end, world, ray))
        return 0;
    D3DXVECTOR3 p, n;
    float t;
    if (mode == 0) {
        // The box test wants the whole segment, since it accepts fractions from 0 to 1.
        D3DXVECTOR3 segment = along({0, 0, 0}, ray.Direction, ray.Length);
        if (!BoundingBox2_Test(&ray.Start, &segment, boxMin, boxMax, nullptr, &p, &n))
            return 0;
    } else if (mode == 1 || mode == 2) {
        if (!BoundingSphere2_Test(&ray.Start, &ray.Direction, sphereCentre, sphereRadius, &t, &p, &n))
            return 0;
        // The sphere acts as a cheap first check; the face's own point and normal then replace the
        // sphere's.
        if (mode == 2) {
            DWORD face;
            float u, v, d;
            if (!mesh || !*mesh || !faces || !intersect(*mesh, ray, face, u, v, d))
                return 0;
            p = along(ray.Start, ray.Direction, d);
            n = faces[face].Normal;
            hit->BaryU = u;
            hit->BaryV = v;
            hit->FaceIndex = face;
            hit->FaceValue = faceValues ? faceValues[face] : 0;
        }
    } else {
        return 0; // no test of its own: a miss with a cleared record
    }
    // The sphere and face tests follow the ray without an end, so a hit beyond the segment is
    // dropped here. Mode 2 has already filled in face fields by now, hence the second clearing.
    if (length(sub(p, ray.Start)) > ray.Length) {
        *hit = EntityHitResult{};
        return 0;
    }
    D3DXVec3TransformCoord(&hit->Point, &p, world);
    D3DXVec3TransformNormal(&hit->Normal, &n, world);
    D3DXVec3Normalize(&hit->Normal, &hit->Normal);
    // Taken between world points, because a scaled world makes mesh distances differ.
    hit->Distance = length(sub(hit->Point, *start));
    hit->Hit = 1;
    return 1;
}

// On a miss the record is left as it was, and a hit fills only the fields below, so callers must
// go by the return value. Distance is in mesh units here, unlike in Mesh_Collision.
int32_t Mesh_AdvancedCollision(ID3DXMesh** mesh, const FaceNormalRecord* faces,
                               const D3DXVECTOR3* sphereCentre, float sphereRadius, int32_t,
                               const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                               const D3DXMATRIX* world, EntityHitResult* hit) {
    ModelRay ray;
    if (!mesh || !*mesh || !faces || !hit || !start || !end || !world || !toModelSpace(start, end, world, ray))
        return 0;
    // A radius of 0 means no sphere is given and goes straight to the faces.
    if (sphereRadius != 0 &&
        !D3DXSphereBoundProbe(sphereCentre, sphereRadius, &ray.Start, &ray.Direction))
        return 0;
    DWORD face;
    float u, v, d;
    if (!intersect(*mesh, ray, face, u, v, d) || d > ray.Length)
        return 0;
    D3DXVECTOR3 p = along(ray.Start, ray.Direction, d);
    D3DXVec3TransformCoord(&hit->Point, &p, world);
    D3DXVec3TransformNormal(&hit->Normal, &faces[face].Normal, world);
    hit->Distance = d;
    hit->BaryU = u;
    hit->BaryV = v;
    hit->FaceIndex = face;
    return 1;
}

// faces needs room for one record per mesh face; record f belongs to face f, the numbering the
// collision tests look up.
int32_t Mesh_CreateNormalArray(ID3DXMesh** mesh, FaceNormalRecord* faces) {
    if (!mesh || !*mesh || !faces)
        return 1;
    // A position-only copy; meshes with 32-bit indices keep them, so large meshes work too.
    ID3DXMesh* clone = nullptr;
    DWORD options = D3DXMESH_SYSTEMMEM | ((*mesh)->GetOptions() & D3DXMESH_32BIT);
    if (FAILED((*mesh)->CloneMeshFVF(options, D3DFVF_XYZ, qx::CurrentDevice(), &clone)))
        return 1;
    BYTE *indices = nullptr, *vertices = nullptr;
    clone->LockIndexBuffer(0, &indices);
    clone->LockVertexBuffer(0, &vertices);
    bool wide = options & D3DXMESH_32BIT;
    DWORD count = clone->GetNumVertices();
    for (DWORD f = 0; f < clone->GetNumFaces(); ++f) {
        D3DXVECTOR3 p[3];
        for (int c = 0; c < 3; ++c) {
            // Starting from 0 matters for 16-bit indices, which fill only the low two bytes.
            uint32_t i = 0;
            std::memcpy(&i, indices + (wide ? 4 : 2) * (3 * size_t(f) + c), wide ? 4 : 2);
            p[c] = {0, 0, 0};
            // An index past the last vertex leaves the corner at the origin instead of reading
            // beyond the buffer.
            if (i < count)
                std::memcpy(&p[c], vertices + size_t(i) * 12, 12);
        }
        D3DXVECTOR3 e1 = sub(p[1], p[0]), e2 = sub(p[2], p[0]), n;
        D3DXVec3Cross(&n, &e1, &e2);
        // A face without area has a zero cross product, and its normal stays zero.
        D3DXVec3Normalize(&faces[f].Normal, &n);
        faces[f].PointOnFace = p[0];
    }
    clone->UnlockIndexBuffer();
    clone->UnlockVertexBuffer();
    clone->Release();
    return 1;
}

int32_t Triangle_RayCollision(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction,
                              const D3DXVECTOR3* v0, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                              float* t, float* u, float* v, D3DXVECTOR3* point, D3DXVECTOR3* normal) {
    // Solves for t and the barycentric u and v with cross products. For corners (0,0,0), (1,0,0),
    // (0,1,0) and a ray from (0.25, 0.25, -2) along +Z, det is -1, u and v are 0.25 and t is 2.
    D3DXVECTOR3 e1 = sub(*v1, *v0), e2 = sub(*v2, *v0), p, q;
    D3DXVec3Cross(&p, direction, &e2);
    float det = D3DXVec3Dot(&e1, &p);
    // Near zero the ray is parallel to the triangle or the triangle has no area. Larger values of
    // either sign go on, so both sides can be hit.
    if (det > -1e-6f && det < 1e-6f)
        return 0;
    float inv = 1.0f / det;
    D3DXVECTOR3 s = sub(*origin, *v0);
    float bu = D3DXVec3Dot(&s, &p) * inv;
    *u = bu;
    if (bu < 0 || bu > 1)
        return 0;
    D3DXVec3Cross(&q, &s, &e1);
    float bv = D3DXVec3Dot(direction, &q) * inv;
    *v = bv;
    if (bv < 0 || bu + bv > 1)
        return 0;
    *t = D3DXVec3Dot(&e2, &q) * inv; // behind the origin is a hit too, with a negative t
    if (point)
        *point = along(*origin, *direction, *t);
    if (normal) {
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e1, &e2);
        D3DXVec3Normalize(normal, &n);
    }
    return 1;
}

int32_t D3DX_IntersectTri(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                          const D3DXVECTOR3* position, const D3DXVECTOR3* direction, float maximum) {
    float d = 0;
    // The limit itself is outside: a hit at exactly maximum is refused. Both values count in
    // lengths of direction.
    return D3DXIntersectTri(p0, p1, p2, position, direction, nullptr, nullptr, &d) && d < maximum;
}

int32_t D3DX_IntersectTri2(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                           const D3DXVECTOR3* position, const D3DXVECTOR3* direction,
                           float* distance, float* u, float* v, D3DXVECTOR3* normal,
                           D3DXVECTOR3* point) {
    float d = 0;
    BOOL hit = D3DXIntersectTri(p0, p1, p2, position, direction, u, v, &d);
    if (!hit)
        return 0;
    if (distance)
        *distance = d;
    if (normal) {
        // The corner order decides which way the normal points; it is not turned towards the ray.
        D3DXVECTOR3 e1 = sub(*p1, *p0), e2 = sub(*p2, *p0), n;
        D3DXVec3Cross(&n, &e1, &e2);
        D3DXVec3Normalize(normal, &n);
    }
    if (point)
        *point = along(*position, *direction, d);
    return hit;
}

int32_t Imaging_GetFileInfo(const char* path, int32_t* width, int32_t* height, int32_t* format,
                            int32_t* mipLevels, int32_t* fileFormat) {
    D3DXIMAGE_INFO info{};
    // Only the image's description is fetched; no texture is created. On failure none of the
    // outputs is touched, and on success each may be null if it is not wanted.
    if (!path || FAILED(D3DXGetImageInfoFromFileA(qx::ResolvePath(path).c_str(), &info)))
        return 0;
    if (width)
        *width = int32_t(info.Width);
    if (height)
        *height = int32_t(info.Height);
    if (format)
        *format = int32_t(info.Format);
    if (mipLevels)
        *mipLevels = int32_t(info.MipLevels);
    if (fileFormat)
        *fileFormat = int32_t(info.ImageFileFormat);
    return 1;
}
