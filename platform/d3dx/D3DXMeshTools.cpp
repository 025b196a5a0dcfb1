#include "MeshObjects.h"

#include "OutOfMemory.h"

#include <cmath>
#include <vector>

using d3dx::Impl;

namespace {

D3DXVECTOR3 sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

float dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVec3Dot(&a, &b);
}

} // namespace

HRESULT D3DXComputeNormals(ID3DXBaseMesh* base, const DWORD*) {
    return d3d8gl::CatchOutOfMemory([&]() -> HRESULT {
        if (!base)
            return D3DERR_INVALIDCALL;
        d3dx::Mesh* mesh = Impl(base);
        if (mesh->Layout().Normal < 0)
            return D3DERR_INVALIDCALL;
        DWORD vertices = mesh->GetNumVertices();
        std::vector<D3DXVECTOR3> sums(vertices, D3DXVECTOR3{0, 0, 0});
        // Each face adds its normal weighted by its area; vertices then take the mean direction.
        for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
            DWORD i[3] = {mesh->Index(3 * size_t(f)), mesh->Index(3 * size_t(f) + 1),
                          mesh->Index(3 * size_t(f) + 2)};
            if (i[0] >= vertices || i[1] >= vertices || i[2] >= vertices)
                return D3DXERR_INVALIDMESH;
            D3DXVECTOR3 p0 = mesh->Position(i[0]);
            D3DXVECTOR3 n = cross(sub(mesh->Position(i[1]), p0), sub(mesh->Position(i[2]), p0));
            for (DWORD v : i) {
                sums[v].x += n.x;
                sums[v].y += n.y;
                sums[v].z += n.z;
            }
        }
        for (DWORD v = 0; v < vertices; ++v) {
            D3DXVECTOR3 n;
            D3DXVec3Normalize(&n, &sums[v]);
            std::memcpy(mesh->Vertex(v) + mesh->Layout().Normal, &n, 12);
        }
        BYTE* touch;
        mesh->LockVertexBuffer(0, &touch);
        return S_OK;
    });
}

HRESULT D3DXCleanMesh(ID3DXMesh* input, const DWORD* adjacencyIn, ID3DXMesh** cleaned,
                      DWORD* adjacencyOut, ID3DXBuffer** errors) {
    if (!input || !cleaned)
        return D3DERR_INVALIDCALL;
    if (errors)
        *errors = nullptr;
    d3dx::Mesh* mesh = Impl(input);
    DWORD vertices = mesh->GetNumVertices();
    for (size_t c = 0; c < size_t(mesh->GetNumFaces()) * 3; ++c)
        if (mesh->Index(c) >= vertices)
            return D3DXERR_INVALIDMESH;
    if (adjacencyOut && adjacencyOut != adjacencyIn)
        if (HRESULT hr = mesh->GenerateAdjacency(0, adjacencyOut); FAILED(hr))
            return hr;
    input->AddRef();
    *cleaned = input;
    return S_OK;
}

BOOL D3DXIntersectTri(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                      const D3DXVECTOR3* rayPos, const D3DXVECTOR3* rayDir, float* u, float* v,
                      float* dist) {
    D3DXVECTOR3 e1 = sub(*p1, *p0), e2 = sub(*p2, *p0);
    D3DXVECTOR3 p = cross(*rayDir, e2);
    float det = dot(e1, p);
    if (std::fabs(det) < 1e-12f)
        return FALSE;
    float inv = 1.0f / det;
    D3DXVECTOR3 s = sub(*rayPos, *p0);
    float bu = dot(s, p) * inv;
    if (bu < 0 || bu > 1)
        return FALSE;
    D3DXVECTOR3 q = cross(s, e1);
    float bv = dot(*rayDir, q) * inv;
    if (bv < 0 || bu + bv > 1)
        return FALSE;
    float t = dot(e2, q) * inv;
    if (t < 0)
        return FALSE;
    if (u)
        *u = bu;
    if (v)
        *v = bv;
    if (dist)
        *dist = t;
    return TRUE;
}

HRESULT D3DXIntersect(ID3DXBaseMesh* base, const D3DXVECTOR3* rayPos, const D3DXVECTOR3* rayDir,
                      BOOL* hit, DWORD* faceIndex, float* u, float* v, float* dist,
                      ID3DXBuffer** allHits, DWORD* countOfHits) {
    if (!base || !rayPos || !rayDir || !hit)
        return D3DERR_INVALIDCALL;
    d3dx::Mesh* mesh = Impl(base);
    DWORD vertices = mesh->GetNumVertices();
    *hit = FALSE;
    DWORD hits = 0;
    float best = 0;
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        DWORD i0 = mesh->Index(3 * size_t(f)), i1 = mesh->Index(3 * size_t(f) + 1),
              i2 = mesh->Index(3 * size_t(f) + 2);
        if (i0 >= vertices || i1 >= vertices || i2 >= vertices)
            continue;
        D3DXVECTOR3 a = mesh->Position(i0), b = mesh->Position(i1), c = mesh->Position(i2);
        float fu, fv, fd;
        if (!D3DXIntersectTri(&a, &b, &c, rayPos, rayDir, &fu, &fv, &fd))
            continue;
        ++hits;
        if (!*hit || fd < best) {
            *hit = TRUE;
            best = fd;
            if (faceIndex)
                *faceIndex = f;
            if (u)
                *u = fu;
            if (v)
                *v = fv;
            if (dist)
                *dist = fd;
        }
    }
    if (countOfHits)
        *countOfHits = hits;
    if (allHits)
        *allHits = nullptr;
    return S_OK;
}

BOOL D3DXSphereBoundProbe(const D3DXVECTOR3* centre, float radius, const D3DXVECTOR3* rayPos,
                          const D3DXVECTOR3* rayDir) {
    D3DXVECTOR3 m = sub(*rayPos, *centre);
    float a = dot(*rayDir, *rayDir), b = 2 * dot(m, *rayDir), c = dot(m, m) - radius * radius;
    if (a <= 0)
        return c <= 0;
    float disc = b * b - 4 * a * c;
    if (disc < 0)
        return FALSE;
    // The far crossing ahead of the start: the ray meets the sphere.
    return (-b + std::sqrt(disc)) / (2 * a) >= 0;
}

BOOL D3DXBoxBoundProbe(const D3DXVECTOR3* min, const D3DXVECTOR3* max, const D3DXVECTOR3* rayPos,
                       const D3DXVECTOR3* rayDir) {
    float lo = 0, hi = INFINITY;
    const float* o = &rayPos->x;
    const float* d = &rayDir->x;
    const float* a = &min->x;
    const float* b = &max->x;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(d[k]) < 1e-12f) {
            if (o[k] < a[k] || o[k] > b[k])
                return FALSE;
            continue;
        }
        float t0 = (a[k] - o[k]) / d[k], t1 = (b[k] - o[k]) / d[k];
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi)
            return FALSE;
    }
    return TRUE;
}

HRESULT D3DXComputeBoundingBox(const D3DXVECTOR3* first, DWORD count, DWORD stride,
                               D3DXVECTOR3* min, D3DXVECTOR3* max) {
    if (!first || !min || !max || count == 0)
        return D3DERR_INVALIDCALL;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(first);
    D3DXVECTOR3 p;
    std::memcpy(&p, bytes, 12);
    *min = *max = p;
    for (DWORD i = 1; i < count; ++i) {
        std::memcpy(&p, bytes + size_t(i) * stride, 12);
        min->x = std::min(min->x, p.x), min->y = std::min(min->y, p.y), min->z = std::min(min->z, p.z);
        max->x = std::max(max->x, p.x), max->y = std::max(max->y, p.y), max->z = std::max(max->z, p.z);
    }
    return S_OK;
}

HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* first, DWORD count, DWORD stride,
                                  D3DXVECTOR3* centre, float* radius) {
    if (!first || !centre || !radius || count == 0)
        return D3DERR_INVALIDCALL;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(first);
    D3DXVECTOR3 sum{0, 0, 0}, p;
    for (DWORD i = 0; i < count; ++i) {
        std::memcpy(&p, bytes + size_t(i) * stride, 12);
        sum.x += p.x, sum.y += p.y, sum.z += p.z;
    }
    *centre = {sum.x / count, sum.y / count, sum.z / count};
    float r2 = 0;
    for (DWORD i = 0; i < count; ++i) {
        std::memcpy(&p, bytes + size_t(i) * stride, 12);
        D3DXVECTOR3 d = sub(p, *centre);
        r2 = std::max(r2, dot(d, d));
    }
    *radius = std::sqrt(r2);
    return S_OK;
}

HRESULT D3DXCreateSphere(IDirect3DDevice8* device, float radius, UINT slices, UINT stacks,
                         ID3DXMesh** out, ID3DXBuffer** adjacency) {
    if (!out || radius < 0 || slices < 2 || stacks < 2)
        return D3DERR_INVALIDCALL;
    // Two poles and (stacks - 1) rings of `slices` vertices; fans at the poles, quads between.
    DWORD vertices = 2 + (stacks - 1) * slices;
    DWORD faces = 2 * slices + 2 * (stacks - 2) * slices;
    ID3DXMesh* made = nullptr;
    HRESULT hr = D3DXCreateMeshFVF(faces, vertices, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL,
                                   device, &made);
    if (FAILED(hr))
        return hr;
    d3d8gl::Owned<ID3DXMesh> mesh(made);
    d3dx::Mesh* m = Impl(made);
    auto put = [&](DWORD index, float x, float y, float z) {
        float v[6] = {x * radius, y * radius, z * radius, x, y, z};
        std::memcpy(m->Vertex(index), v, 24);
    };
    const float pi = 3.14159265358979f;
    put(0, 0, 0, 1);
    for (UINT s = 1; s < stacks; ++s)
        for (UINT k = 0; k < slices; ++k) {
            float phi = pi * s / stacks, theta = 2 * pi * k / slices;
            put(1 + (s - 1) * slices + k, std::sin(phi) * std::cos(theta),
                std::sin(phi) * std::sin(theta), std::cos(phi));
        }
    put(vertices - 1, 0, 0, -1);
    size_t corner = 0;
    // Clockwise seen from outside: the front faces of a left-handed view.
    auto face = [&](DWORD a, DWORD c, DWORD b) {
        m->SetIndex(corner++, a);
        m->SetIndex(corner++, b);
        m->SetIndex(corner++, c);
    };
    auto ring = [&](UINT s, UINT k) { return 1 + (s - 1) * slices + k % slices; };
    for (UINT k = 0; k < slices; ++k)
        face(0, ring(1, k + 1), ring(1, k));
    for (UINT s = 1; s + 1 < stacks; ++s)
        for (UINT k = 0; k < slices; ++k) {
            face(ring(s, k), ring(s, k + 1), ring(s + 1, k));
            face(ring(s, k + 1), ring(s + 1, k + 1), ring(s + 1, k));
        }
    for (UINT k = 0; k < slices; ++k)
        face(vertices - 1, ring(stacks - 1, k), ring(stacks - 1, k + 1));
    if (FAILED(hr = d3d8gl::CatchOutOfMemory([&] { return m->BuildAttributeTable(), S_OK; })))
        return hr;
    if (adjacency) {
        ID3DXBuffer* faceNeighbours = nullptr;
        if (FAILED(hr = D3DXCreateBuffer(faces * 3 * sizeof(DWORD), &faceNeighbours)))
            return hr;
        d3d8gl::Owned<ID3DXBuffer> held(faceNeighbours);
        if (FAILED(hr = mesh->GenerateAdjacency(
                       0, static_cast<DWORD*>(faceNeighbours->GetBufferPointer()))))
            return hr;
        *adjacency = held.release();
    }
    *out = mesh.release();
    return S_OK;
}
