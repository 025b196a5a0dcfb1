/*
 * Answers height, normal and ray queries on a terrain, and edits its vertices. Queries take world
 * points into the terrain's local space, where a chunk is 256 units wide, work on the vertices
 * kept in main memory and transform the answer back. Edits change those same vertices, widen the
 * chunk and tree boxes and mark the normals as outdated; the picture follows once the normals are
 * recomputed and the chunk is uploaded, in that order. Vertices on chunk borders exist once in
 * each adjoining chunk, so an edit must reach all the copies or a crack opens.
 */
#include "world/Terrain.h"

#include "device/QxDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {
namespace {

// Slack on the triangle edges, as a fraction of the triangle, so that rounding does not let a ray
// slip between two neighbours.
constexpr float kEdgeTolerance = 1e-5f;
// Distance in local units by which a point on the far edge is moved inwards.
constexpr float kFarEdgeInset = 0.001f;

D3DXVECTOR3 PositionOf(const Land_TerrainVertex& v) {
    return {v.X, v.Y, v.Z};
}

// Reads the stored world matrix, so callers run RefreshWorldMatrix first; otherwise a moved
// terrain would be queried at its old place. The matrix is inverted anew on each call.
D3DXVECTOR3 ToLocal(const TerrainSlot& terrain, const D3DXVECTOR3& world) {
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &terrain.WorldMatrix);
    D3DXVECTOR3 local;
    D3DXVec3TransformCoord(&local, &world, &inverse);
    return local;
}

// The chunk and cell under a local point already inside the terrain's extent; indices
// clamped as integers so that the far edge answers from the last cell.
struct CellAddress {
    int32_t Chunk, Column, Row;
};

// A chunk with n vertices a side has n - 1 cells a side. With n = 17, x = 300 lies in chunk column
// 1 at 44 / 256 of its width, and 16 * 0.171875 = 2.75 gives cell column 2. The upper limit n - 2
// keeps the vertices at column + 1 and row + 1 in range.
CellAddress CellUnder(const TerrainSlot& terrain, float x, float z) {
    const int32_t n = terrain.GridSide();
    const int32_t cx = std::clamp(int32_t(std::floor(x / 256)), 0, terrain.ChunksX - 1);
    const int32_t cz = std::clamp(int32_t(std::floor(z / 256)), 0, terrain.ChunksZ - 1);
    const float fx = (x - float(cx) * 256) / 256, fz = (z - float(cz) * 256) / 256;
    return {cz * terrain.ChunksX + cx, std::clamp(int32_t(std::floor(float(n - 1) * fx)), 0, n - 2),
            std::clamp(int32_t(std::floor(float(n - 1) * fz)), 0, n - 2)};
}

// Tests the ray against the cell's two triangles; on a miss by rounding, the first
// triangle's plane answers.
bool RayHitsCell(const TerrainChunk& chunk, int32_t n, int32_t column, int32_t row,
                 const D3DXVECTOR3& start, const D3DXVECTOR3& direction, float& t, float& u,
                 float& v, int32_t& triangle) {
    int32_t corners[2][3];
    CellTriangles(n, column, row, corners);
    // On a hit, triangle tells which half was met. On a miss it ends at 2, and t, u and v carry no
    // meaning.
    for (triangle = 0; triangle < 2; ++triangle) {
        const int32_t* c = corners[triangle];
        if (RayHitsTriangle(PositionOf(chunk.Vertices[size_t(c[0])]), PositionOf(chunk.Vertices[size_t(c[1])]),
                            PositionOf(chunk.Vertices[size_t(c[2])]), start, direction, u, v, t))
            return true;
    }
    return false;
}

// Changes one copy of a vertex in one chunk, silently ignoring a target outside the grid.
// Terrain_ChangePointAltitude relies on that and calls it for neighbours that may not exist. x and
// z are local and serve to find the tree path.
void MarkPoint(TerrainSlot& terrain, int32_t id, int32_t cx, int32_t cz, int32_t row, int32_t column,
               float y, bool add, bool refresh, float x, float z) {
    const int32_t n = terrain.GridSide();
    // Every target is checked: chunk and vertex both inside the grid.
    if (cx < 0 || cz < 0 || cx >= terrain.ChunksX || cz >= terrain.ChunksZ || row < 0 || column < 0 ||
        row >= n || column >= n)
        return;
    const int32_t index = cz * terrain.ChunksX + cx;
    TerrainChunk& chunk = terrain.Chunks[size_t(index)];
    // Terrain_RefreshTerrain looks for this mark to decide which normals to recompute.
    chunk.NormalsDirty = 1;
    Land_TerrainVertex& vertex = chunk.Vertices[size_t(row) * n + column];
    vertex.Y = add ? vertex.Y + y : y;
    // The tree needs the resulting height, not the argument, which may have been just an
    // increment.
    Terrain_UpdateQuadtreeForPoint(id, x, z, vertex.Y);
    // The box grows but does not shrink here. Terrain_GetHeight depends on its lower edge not
    // being above a vertex.
    chunk.BoxMax.y = std::max(chunk.BoxMax.y, vertex.Y);
    chunk.BoxMin.y = std::min(chunk.BoxMin.y, vertex.Y);
    if (refresh)
        Terrain_RefreshTerrain(id, index);
}

} // namespace

// Solves for the crossing point with barycentric coordinates: u weighs p1, v weighs p2 and the
// rest belongs to p0. Both sides of the triangle count. t is measured in lengths of direction, so
// it is a distance only for a unit vector. The outputs can be written before a rejection, so use
// them only when the result is true.
bool RayHitsTriangle(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                     const D3DXVECTOR3& start, const D3DXVECTOR3& direction, float& u, float& v,
                     float& t) {
    const D3DXVECTOR3 e1 = p1 - p0, e2 = p2 - p0;
    D3DXVECTOR3 p, q;
    D3DXVec3Cross(&p, &direction, &e2);
    const float det = D3DXVec3Dot(&e1, &p);
    // The ray is parallel to the triangle, or the triangle has no area, and the division below
    // would be meaningless.
    if (std::fabs(det) < 1e-12f)
        return false;
    const float inv = 1.0f / det;
    const D3DXVECTOR3 s = start - p0;
    u = D3DXVec3Dot(&s, &p) * inv;
    D3DXVec3Cross(&q, &s, &e1);
    v = D3DXVec3Dot(&direction, &q) * inv;
    // Edges count, so a ray along a cell's diagonal meets one of its triangles.
    if (u < -kEdgeTolerance || v < -kEdgeTolerance || u + v > 1 + kEdgeTolerance)
        return false;
    t = D3DXVec3Dot(&e2, &q) * inv;
    // A negative t is a crossing behind the start.
    return t >= 0;
}

// Gives the vertex indices of a cell's two triangles. The direction of the split depends on where
// the cell lies: the left and right quarters of the chunk use the diagonal from k to k + n + 1,
// the others the one from k + 1 to k + n. With n = 5, cell (0, 1) has k = 5 and yields 11, 6, 5
// and 5, 11, 10; cell (0, 0) yields 5, 1, 0 and 1, 5, 6.
void CellTriangles(int32_t n, int32_t x, int32_t z, int32_t (&corners)[2][3]) {
    const int32_t k = z * n + x;
    const bool mainDiagonal = (x < z && x < n - z - 2) || (x >= z && z >= n - x - 1);
    if (mainDiagonal) {
        int32_t first[3] = {k + n + 1, k + 1, k}, second[3] = {k, k + n + 1, k + n};
        std::memcpy(corners[0], first, sizeof first);
        std::memcpy(corners[1], second, sizeof second);
    } else {
        int32_t first[3] = {k + n, k + 1, k}, second[3] = {k + 1, k + n, k + n + 1};
        std::memcpy(corners[0], first, sizeof first);
        std::memcpy(corners[1], second, sizeof second);
    }
}

// Copies the chunk's vertices into its stretch of the group's vertex buffer and renews its culling
// sphere. Call it after any change to vertices or box.
void UploadChunk(TerrainSlot& terrain, int32_t index) {
    TerrainChunk& chunk = terrain.Chunks[size_t(index)];
    IDirect3DVertexBuffer8* buffer = terrain.Groups[size_t(chunk.Group)].VertexBuffer;
    BYTE* data = nullptr;
    // The lock covers VertexCount vertices of 40 bytes, while the copy takes the size of the
    // vector. The two must agree, or the copy would run past the locked range.
    if (buffer && SUCCEEDED(buffer->Lock(UINT(chunk.BaseVertex) * 40, UINT(chunk.VertexCount) * 40, &data, 0)) &&
        data) {
        std::memcpy(data, chunk.Vertices.data(), chunk.Vertices.size() * sizeof(Land_TerrainVertex));
        buffer->Unlock();
    }
    // Runs even if the buffer could not be locked. Half the box diagonal reaches every corner: a
    // flat box of 256 by 256 gets a radius of about 181.
    chunk.SphereCentre = (chunk.BoxMin + chunk.BoxMax) / 2;
    D3DXVECTOR3 diagonal = chunk.BoxMax - chunk.BoxMin;
    chunk.SphereRadius = D3DXVec3Length(&diagonal) / 2;
}

} // namespace qx

using namespace qx;

// Finds the surface point above or below a world point by sending a vertical ray through the cell
// under it. The result is the whole world position, not just a height; a missed cell yields a zero
// vector and 0.
int32_t Terrain_GetHeight(int32_t id, const D3DXVECTOR3* point, D3DXVECTOR3* result) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain || !point || !result)
        return 0;
    RefreshWorldMatrix(*terrain);
    if (!terrain->Generated())
        return 0;
    D3DXVECTOR3 p = ToLocal(*terrain, *point);
    const float width = float(terrain->ChunksX) * 256, depth = float(terrain->ChunksZ) * 256;
    if (terrain->PagingEnabled) {
        // Tiling brings any point back into the base tile. With a width of 512, x = -10 becomes
        // 502. The tile offset is not added back, so the result lies in the base tile.
        p.x -= width * std::floor(p.x / width);
        p.z -= depth * std::floor(p.z / depth);
    }
    // The far edges answer from just inside, so the point stays on the last cell.
    p.x = p.x >= width ? width - kFarEdgeInset : std::max(p.x, 0.0f);
    // Without tiling, a point beyond the terrain thus gets the height of the nearest edge rather
    // than a failure.
    p.z = p.z >= depth ? depth - kFarEdgeInset : std::max(p.z, 0.0f);
    const CellAddress cell = CellUnder(*terrain, p.x, p.z);
    const TerrainChunk& chunk = terrain->Chunks[size_t(cell.Chunk)];
    // The ray points upwards, so it must start below the lowest vertex.
    const float base = chunk.BoxMin.y - 100;
    float t, u, v;
    int32_t triangle;
    if (!RayHitsCell(chunk, terrain->GridSide(), cell.Column, cell.Row, {p.x, base, p.z}, {0, 1, 0}, t, u, v,
                     triangle)) {
        *result = {0, 0, 0};
        return 0;
    }
    // The direction has unit length, so t is the height above the start. With a lowest point of 20
    // the ray starts at -80, and t = 130 means a height of 50.
    p.y = base + t;
    D3DXVec3TransformCoord(result, &p, &terrain->WorldMatrix);
    return 1;
}

// Gives one normal for the whole cell under the point, made from its near corner and the two
// neighbours along x and z. Unlike the height query it neither wraps nor clamps: outside the
// terrain the normal is zero and the result 0.
int32_t Terrain_GetNormal(int32_t id, const D3DXVECTOR3* point, D3DXVECTOR3* normal) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain || !point || !normal)
        return 0;
    RefreshWorldMatrix(*terrain);
    if (!terrain->Generated())
        return 0;
    const D3DXVECTOR3 p = ToLocal(*terrain, *point);
    if (p.x > float(terrain->ChunksX) * 256 || p.x < 0 || p.z < 0 || p.z > float(terrain->ChunksZ) * 256) {
        *normal = {0, 0, 0};
        return 0;
    }
    const int32_t n = terrain->GridSide();
    const CellAddress cell = CellUnder(*terrain, p.x, p.z);
    const auto& vertices = terrain->Chunks[size_t(cell.Chunk)].Vertices;
    const size_t k = size_t(cell.Row) * n + cell.Column;
    const D3DXVECTOR3 corner = PositionOf(vertices[k]);
    const D3DXVECTOR3 alongX = PositionOf(vertices[k + 1]) - corner, alongZ = PositionOf(vertices[k + n]) - corner;
    D3DXVECTOR3 local, world;
    D3DXVec3Cross(&local, &alongX, &alongZ);
    // A direction must not pick up the matrix's translation. Scale can still change its length, so
    // it is normalised afterwards.
    D3DXVec3TransformNormal(&world, &local, &terrain->WorldMatrix);
    D3DXVec3Normalize(normal, &world);
    return 1;
}

// Finds the nearest hit between start and end on one terrain. The tree narrows the search to some
// leaves, then each of their triangles is tested in local space. Some failures leave hit
// untouched, so trust its contents only when 1 is returned.
int32_t Terrain_RayPicking(int32_t id, const D3DXVECTOR3* start, const D3DXVECTOR3* end,
                           EntityHitResult* hit, int32_t) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain || !start || !end || !hit)
        return 0;
    if (!terrain->Generated()) {
        hit->Hit = 0;
        return 0;
    }
    RefreshWorldMatrix(*terrain);
    const D3DXVECTOR3 a = ToLocal(*terrain, *start), b = ToLocal(*terrain, *end);
    const D3DXVECTOR3 d = b - a;
    const float length = D3DXVec3Length(&d);
    // Too short to have a usable direction, and the division below would blow up.
    if (length < 0.0001f)
        return 0;
    const D3DXVECTOR3 e = d / length;
    // The size matches the limit built into Terrain_RecurseTreeForCollision.
    std::vector<Land_TerrainQuadtree*> leaves(8192);
    int32_t count = 0;
    // The box test treats the ray as endless and needs just its direction. The segment's end is
    // enforced by best further down.
    const D3DXVECTOR3 reach = e * 64000.0f;
    Terrain_RecurseTreeForCollision(leaves.data(), &count, terrain->Quadtree, &a, &reach);
    if (count == 0)
        return 0;
    *hit = EntityHitResult{};
    const int32_t n = terrain->GridSide();
    // Starting at the segment's length rejects hits beyond end. Each closer hit lowers the bound,
    // so the order of the leaves does not matter.
    float best = length;
    D3DXVECTOR3 point{}, normal{};
    for (int32_t l = 0; l < count; ++l) {
        const Land_TerrainQuadtree& leaf = *leaves[size_t(l)];
        // Skips leaves whose cell range is empty or does not fit the chunk's grid, so the vertex
        // accesses below stay in range. End cells are exclusive, hence n - 1 is allowed.
        if (leaf.Chunk < 0 || leaf.Chunk >= terrain->ChunkCount || leaf.CellX1 <= leaf.CellX0 ||
            leaf.CellZ1 <= leaf.CellZ0 || leaf.CellX0 < 0 || leaf.CellZ0 < 0 || leaf.CellX1 > n - 1 ||
            leaf.CellZ1 > n - 1)
            continue;
        const TerrainChunk& chunk = terrain->Chunks[size_t(leaf.Chunk)];
        for (int32_t row = leaf.CellZ0; row < leaf.CellZ1; ++row)
            for (int32_t column = leaf.CellX0; column < leaf.CellX1; ++column) {
                int32_t corners[2][3];
                CellTriangles(n, column, row, corners);
                for (const auto& c : corners) {
                    float u, v, t;
                    if (!RayHitsTriangle(PositionOf(chunk.Vertices[size_t(c[0])]),
                                         PositionOf(chunk.Vertices[size_t(c[1])]),
                                         PositionOf(chunk.Vertices[size_t(c[2])]), a, e, u, v, t) ||
                        t >= best)
                        continue;
                    best = t;
                    hit->Hit = 1;
                    point = a + e * t;
                    // The normal comes from the triangle's first vertex and is not interpolated
                    // across the face.
                    const Land_TerrainVertex& first = chunk.Vertices[size_t(c[0])];
                    normal = {first.Nx, first.Ny, first.Nz};
                    hit->BaryU = u;
                    hit->BaryV = v;
                    // For terrain hits this field holds the chunk index.
                    hit->FaceValue = uint32_t(leaf.Chunk);
                }
            }
    }
    if (!hit->Hit)
        return 0;
    D3DXVECTOR3 worldPoint, worldNormal, unit;
    D3DXVec3TransformCoord(&worldPoint, &point, &terrain->WorldMatrix);
    D3DXVec3TransformNormal(&worldNormal, &normal, &terrain->WorldMatrix);
    D3DXVec3Normalize(&unit, &worldNormal);
    hit->Point = worldPoint;
    hit->Normal = unit;
    // The distance is measured again in world space, because t was local: under a uniform scale of
    // 2, a local 10 is 20 in the world.
    const D3DXVECTOR3 travelled = worldPoint - *start;
    hit->Distance = D3DXVec3Length(&travelled);
    hit->Cleared2 = id; // terrain hits carry their terrain here
    hit->HitSet = 2;    // the kind: 2 terrain, 1 entity
    return 1;
}

// Tries the terrains in id order. With nearest at 0 the first one hit wins, even if another is
// closer; otherwise the smallest world distance decides. If nothing is hit, the caller's record
// stays as it was.
int32_t Terrain_RayPickingAll(const D3DXVECTOR3* start, const D3DXVECTOR3* end, EntityHitResult* hit,
                              int32_t nearest) {
    if (!hit)
        return 0;
    EntityHitResult best{}, candidate{};
    bool found = false;
    // In nearest mode, hits at this distance or further are not reported.
    float bestDistance = 9999.0f;
    for (size_t id = 0; id < TheTerrains.Terrains.size(); ++id) {
        if (!GeneratedTerrain(int32_t(id)) || !Terrain_RayPicking(int32_t(id), start, end, &candidate, 0))
            continue;
        if (!nearest) {
            *hit = candidate;
            return 1;
        }
        if (candidate.Distance < bestDistance) {
            bestDistance = candidate.Distance;
            best = candidate;
            found = true;
        }
    }
    if (!found)
        return 0;
    *hit = best;
    hit->Hit = 1;
    return 1;
}

// Moves the grid vertex nearest to a point, in each chunk that holds a copy of it. With refresh at
// 0 the change stays in main memory until Terrain_RefreshTerrain is called, which is cheaper for a
// series of edits.
int32_t Terrain_ChangePointAltitude(int32_t id, float x, float z, float y, int32_t add, int32_t local,
                                    int32_t refresh) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    if (!terrain)
        return 0;
    RefreshWorldMatrix(*terrain);
    if (!local) {
        const D3DXVECTOR3 p = ToLocal(*terrain, {x, y, z});
        x = p.x, y = p.y, z = p.z;
    }
    const float precision = float(terrain->Precision);
    if (x > float(terrain->ChunksX) * 256 + precision || x < -0.0001f || z < -0.00001f ||
        z > float(terrain->ChunksZ) * 256 + precision)
        return 0;
    // Half a cell is added so that rounding down picks the nearest vertex. With precision 16, x =
    // 23 becomes 31 and gives vertex 1; x = 24 becomes 32 and gives vertex 2.
    x += precision / 2;
    z += precision / 2;
    const int32_t n = terrain->GridSide();
    const int32_t cx = int32_t(std::floor(x / 256)), cz = int32_t(std::floor(z / 256));
    const int32_t gi = int32_t(std::floor(std::fmod(x, 256.0f) / precision));
    const int32_t gj = int32_t(std::floor(std::fmod(z, 256.0f) / precision));
    MarkPoint(*terrain, id, cx, cz, gj, gi, y, add, refresh, x, z);
    // Column 0 of a chunk is also the last column of its left neighbour. At the terrain's far edge
    // the first call falls outside the grid and is ignored, and this one changes the real vertex.
    if (gi == 0)
        MarkPoint(*terrain, id, cx - 1, cz, gj, n - 1, y, add, refresh, x, z);
    if (gj == 0)
        MarkPoint(*terrain, id, cx, cz - 1, n - 1, gi, y, add, refresh, x, z);
    // A vertex on a chunk corner has a fourth copy, in the diagonal neighbour.
    if (gi == 0 && gj == 0)
        MarkPoint(*terrain, id, cx - 1, cz - 1, n - 1, n - 1, y, add, refresh, x, z);
    return 1;
}

// Recomputes the normals of all marked chunks, whichever chunk is named, and uploads the named
// one, or all with -1. The normals come first because the upload copies them along with the
// positions.
int32_t Terrain_RefreshTerrain(int32_t id, int32_t chunk) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    if (!terrain)
        return 0;
    for (int32_t i = 0; i < terrain->ChunkCount; ++i) {
        if (terrain->Chunks[size_t(i)].NormalsDirty == 1)
            Terrain_ReComputeNormals(id, i);
        if (chunk == -1 || chunk == i)
            UploadChunk(*terrain, i);
    }
    return 1;
}

// Changes the vertices in main memory alone; UploadChunk must follow for the result to be drawn.
int32_t Terrain_ReComputeNormals(int32_t id, int32_t chunk) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    if (!terrain || chunk < 0 || chunk >= terrain->ChunkCount)
        return 0;
    TerrainChunk& c = terrain->Chunks[size_t(chunk)];
    // The current normals seed the sums, so the old normal counts once in the new one.
    std::vector<float> sums(c.Vertices.size() * 3);
    // Three floats a vertex, in vertex order.
    for (size_t k = 0; k < c.Vertices.size(); ++k) {
        sums[k * 3] = c.Vertices[k].Nx;
        sums[k * 3 + 1] = c.Vertices[k].Ny;
        sums[k * 3 + 2] = c.Vertices[k].Nz;
    }
    Terrain_ComputeNormals(c.VertsX, c.VertsZ, c.Vertices.data(), sums.data());
    return 1;
}

// Stores the tiling settings and, on a generated terrain, joins its opposite edges so that
// repeated tiles meet without a step. The settings are kept even before generation, but the
// joining is then not done. It alters the heights for good: switching tiling off does not bring
// the old ones back.
int32_t Terrain_SetPagingSystem(int32_t id, int32_t enable, int32_t range) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    terrain->PagingEnabled = enable;
    // Stored as given; VisibleChunks limits it to 0 to 64 when drawing.
    terrain->PagingRange = range;
    if (!enable || !terrain->Generated())
        return 1;
    const int32_t n = terrain->GridSide(), cx = terrain->ChunksX, cz = terrain->ChunksZ;
    // Both vertices get the mean: 10 and 20 become 15 and 15.
    auto average = [](Land_TerrainVertex& a, Land_TerrainVertex& b) { a.Y = b.Y = (a.Y + b.Y) / 2; };
    for (int32_t x = 0; x < cx; ++x) {
        // When tiled, the last vertex row of the top chunk lies on the first row of the bottom
        // chunk. With a single row of chunks both are the same chunk, which still works as the two
        // vertex rows differ.
        const int32_t bottom = x, top = (cz - 1) * cx + x;
        for (int32_t i = 0; i < n; ++i)
            average(terrain->Chunks[size_t(top)].Vertices[size_t(n - 1) * n + i],
                    terrain->Chunks[size_t(bottom)].Vertices[size_t(i)]);
        UploadChunk(*terrain, top);
        UploadChunk(*terrain, bottom);
    }
    // Working on the results of the first loop makes the terrain's four outer corners equal. If
    // that loop left 2 on both left corners and 8 on both right ones, this one sets all four to 5.
    for (int32_t z = 0; z < cz; ++z) {
        const int32_t left = z * cx, right = z * cx + cx - 1;
        for (int32_t j = 0; j < n; ++j)
            average(terrain->Chunks[size_t(right)].Vertices[size_t(j) * n + n - 1],
                    terrain->Chunks[size_t(left)].Vertices[size_t(j) * n]);
        UploadChunk(*terrain, right);
        UploadChunk(*terrain, left);
    }
    return 1;
}
