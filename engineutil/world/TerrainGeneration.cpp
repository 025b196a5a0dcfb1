#include "world/Terrain.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"

#include "Image.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace qx {

TerrainFamily TheTerrains;

namespace {

// Ids beyond this are refused rather than growing the table without bound.
constexpr int32_t kMaxTerrainId = 65535;
// A chunk grid of at most 128 x 128 chunks keeps every product well inside 32 bits.
constexpr int64_t kMaxChunks = 128 * 128;
constexpr int32_t kMaxGroupVertices = 65000;
constexpr int32_t kProgressMessage = 50;

int64_t NowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ReportProgress(TerrainSlot& terrain, float percent, int stage) {
    if (auto callback = TheEngineSettings.EngineCallback)
        CallEngine(callback, kProgressMessage, terrain.Id, percent,
                   &TheTerrains.ProgressStages[stage - 1]);
}

void Normalise(float& x, float& y, float& z) {
    D3DXVECTOR3 v{x, y, z}, n;
    D3DXVec3Normalize(&n, &v);
    x = n.x;
    y = n.y;
    z = n.z;
}

// The strip that winds inward around an n x n grid.
std::vector<uint16_t> BuildStrip(int32_t n) {
    std::vector<uint16_t> strip;
    auto pair = [&](int32_t a, int32_t b) {
        strip.push_back(uint16_t(a));
        strip.push_back(uint16_t(b));
    };
    int32_t s = n, c = 0, w = 0;
    while (s > 2) {
        for (int32_t i = 0; i < s; ++i, ++c)
            pair(n * w + c, n * (w + 1) + c);
        --c, ++w;
        for (int32_t i = 0; i < s - 1; ++i, ++w)
            pair(n * w + c, n * w + c - 1);
        --w, --c;
        for (int32_t i = 0; i < s - 1; ++i, --c)
            pair(n * w + c, n * (w - 1) + c);
        ++c, --w;
        for (int32_t i = 0; i < s - 2; ++i, --w)
            pair(n * w + c, n * w + c + 1);
        ++w, ++c, s -= 2;
    }
    return strip;
}

struct HeightPicture {
    d3dx::Image Image;
    bool Empty() const { return Image.empty(); }
};

// What the chunk fill needs to place one grid and sample its heights from a picture.
struct ChunkFill {
    int32_t Columns, Rows;
    float InvX, InvZ;       // 1 / chunks along x and along z
    float OffsetX, OffsetZ; // the chunk's column and row over the chunk counts
    int32_t Width, Height;  // of the picture
    int32_t Precision;
    float BaseX, BaseZ; // the chunk's corner, local units
    bool Empty;         // no picture: the heights are left as they are
};

// A picture column (row) from its fraction of the picture; the far edge and anything outside
// land on the nearest pixel.
int32_t PixelAt(float position, int32_t size) {
    if (!(position > 0))
        return 0;
    return position >= float(size) ? size - 1 : int32_t(position);
}

// Lays out the grid and samples each vertex's height; sample(pixel number) gives the height.
template <class Sample>
void FillGrid(const ChunkFill& f, float* heights, Land_TerrainVertex* vertices, Sample sample) {
    for (int32_t j = 0; j < f.Rows; ++j)
        for (int32_t i = 0; i < f.Columns; ++i) {
            const float u = float(i) / float(f.Columns - 1), v = float(j) / float(f.Rows - 1);
            const size_t k = size_t(j) * size_t(f.Columns) + size_t(i);
            Land_TerrainVertex& vertex = vertices[k];
            vertex.X = f.BaseX + float(i * f.Precision);
            vertex.Z = f.BaseZ + float(j * f.Precision);
            vertex.Ny = 1;
            vertex.U = vertex.DetailU = u;
            vertex.V = vertex.DetailV = v;
            if (f.Empty)
                continue;
            const int32_t px = PixelAt((u * f.InvX + f.OffsetX) * float(f.Width), f.Width);
            const int32_t py = PixelAt((v * f.InvZ + f.OffsetZ) * float(f.Height), f.Height);
            heights[k] = sample(size_t(py) * size_t(f.Width) + size_t(px));
        }
}

// Fills one chunk's grid and heights from the picture (or level ground without one).
void FillChunk(TerrainSlot& terrain, const HeightPicture& picture, int32_t cx, int32_t cz,
               TerrainChunk& chunk, std::vector<float>& heights) {
    const float invX = 1.0f / float(terrain.ChunksX), invZ = 1.0f / float(terrain.ChunksZ);
    const ChunkFill fill{chunk.VertsX,
                         chunk.VertsZ,
                         invX,
                         invZ,
                         float(cx) * invX,
                         float(cz) * invZ,
                         int32_t(picture.Image.width),
                         int32_t(picture.Image.height),
                         terrain.Precision,
                         float(cx * 256),
                         float(cz * 256),
                         picture.Empty()};
    const bool lowByteOnly = TheTerrains.HeightmapMode == 0;
    const double factor = terrain.FactorY;
    FillGrid(fill, heights.data(), chunk.Vertices.data(), [&](size_t pixel) {
        const uint32_t colour = picture.Image.pixels[pixel];
        const double b0 = colour & 0xFF, b1 = (colour >> 8) & 0xFF, b2 = (colour >> 16) & 0xFF;
        return float((lowByteOnly ? b0 : (b0 * 65536 + b1) * 256 + b2) * factor);
    });
}

// Makes the left (or lower) chunk's edge vertex and its neighbour's copy agree.
void StitchPair(Land_TerrainVertex& a, Land_TerrainVertex& b) {
    float y = (a.Y + b.Y) * 0.5f;
    float nx = (a.Nx + b.Nx) * 0.5f, ny = (a.Ny + b.Ny) * 0.5f, nz = (a.Nz + b.Nz) * 0.5f;
    Normalise(nx, ny, nz);
    a.Y = b.Y = y;
    a.Nx = b.Nx = nx;
    a.Ny = b.Ny = ny;
    a.Nz = b.Nz = nz;
}

void StitchChunks(TerrainSlot& terrain) {
    const int32_t n = terrain.GridSide();
    for (int32_t cz = 0; cz < terrain.ChunksZ; ++cz)
        for (int32_t cx = 0; cx + 1 < terrain.ChunksX; ++cx) {
            auto& left = terrain.Chunks[size_t(cz) * terrain.ChunksX + cx].Vertices;
            auto& right = terrain.Chunks[size_t(cz) * terrain.ChunksX + cx + 1].Vertices;
            for (int32_t j = 0; j < n; ++j)
                StitchPair(left[size_t(j) * n + n - 1], right[size_t(j) * n]);
        }
    for (int32_t cx = 0; cx < terrain.ChunksX; ++cx)
        for (int32_t cz = 0; cz + 1 < terrain.ChunksZ; ++cz) {
            auto& low = terrain.Chunks[size_t(cz) * terrain.ChunksX + cx].Vertices;
            auto& high = terrain.Chunks[size_t(cz + 1) * terrain.ChunksX + cx].Vertices;
            for (int32_t i = 0; i < n; ++i)
                StitchPair(low[size_t(n - 1) * n + i], high[size_t(i)]);
        }
}

void ComputeSphere(TerrainChunk& chunk) {
    D3DXVECTOR3 sum{0, 0, 0};
    for (const Land_TerrainVertex& v : chunk.Vertices)
        sum += D3DXVECTOR3{v.X, v.Y, v.Z};
    chunk.SphereCentre = sum / float(chunk.Vertices.size());
    float radius = 0;
    for (const Land_TerrainVertex& v : chunk.Vertices) {
        D3DXVECTOR3 d = D3DXVECTOR3{v.X, v.Y, v.Z} - chunk.SphereCentre;
        radius = std::max(radius, D3DXVec3Length(&d));
    }
    chunk.SphereRadius = radius;
}

bool LoadHeightPicture(const char* file, HeightPicture& picture) {
    d3dx::Bytes bytes;
    if (!d3dx::readFileBytes(file, bytes)) {
        AddLog("LANDSCAPE : ERROR Couldn't open the heightmap %s. File not found", file);
        return false;
    }
    // Recognised by content: the game's height map is a BMP named heightmap.dat.
    if (!d3dx::decodeImage(bytes, picture.Image) || picture.Image.empty()) {
        AddLog("LANDSCAPE : ERROR Couldn't load the heightmap %s in memory. hr : %d", file,
               int32_t(D3DERR_INVALIDCALL));
        picture.Image = {};
        return false;
    }
    return true;
}

bool CreateIndexBuffer(TerrainSlot& terrain, const std::vector<uint16_t>& strip) {
    IDirect3DDevice8* device = CurrentDevice();
    const UINT bytes = UINT(strip.size() * 2);
    HRESULT hr = device ? device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                    D3DPOOL_MANAGED, &terrain.IndexBuffer)
                        : D3DERR_INVALIDCALL;
    if (FAILED(hr) || !terrain.IndexBuffer) {
        AddLog("LANDSCAPE : ERROR Couldn't create index buffer for the terrain engine with "
               "precision %d. hr : %d",
               terrain.Precision, int32_t(hr));
        return false;
    }
    BYTE* data = nullptr;
    if (FAILED(terrain.IndexBuffer->Lock(0, bytes, &data, 0)) || !data) {
        AddLog("LANDSCAPE : ERROR Couldn't lock the indices buffer with a size of %d.", int32_t(bytes));
        return false;
    }
    std::memcpy(data, strip.data(), bytes);
    terrain.IndexBuffer->Unlock();
    terrain.IndexCount = int32_t(strip.size());
    return true;
}

bool UploadGroups(TerrainSlot& terrain) {
    IDirect3DDevice8* device = CurrentDevice();
    for (size_t g = 0; g < terrain.Groups.size(); ++g) {
        TerrainVertexGroup& group = terrain.Groups[g];
        HRESULT hr = device->CreateVertexBuffer(UINT(group.VertexCount) * 40, 0, kTerrainVertexFormat,
                                                D3DPOOL_MANAGED, &group.VertexBuffer);
        if (FAILED(hr) || !group.VertexBuffer) {
            AddLog("LANDSCAPE : ERROR Couldn't create the vertex buffer #%d for the chunks %d to "
                   "%d. Maybe out of memory.",
                   int32_t(g), group.FirstChunk, group.LastChunk);
            return false;
        }
    }
    for (int32_t c = 0; c < terrain.ChunkCount; ++c) {
        TerrainChunk& chunk = terrain.Chunks[c];
        TerrainVertexGroup& group = terrain.Groups[chunk.Group];
        BYTE* data = nullptr;
        HRESULT hr = group.VertexBuffer->Lock(UINT(chunk.BaseVertex) * 40,
                                              UINT(chunk.VertexCount) * 40, &data, 0);
        if (FAILED(hr) || !data) {
            AddLog("LANDSCAPE : ERROR Couldn't lock the vertex buffer. hr %d", int32_t(hr));
            return false;
        }
        std::memcpy(data, chunk.Vertices.data(), chunk.Vertices.size() * sizeof(Land_TerrainVertex));
        group.VertexBuffer->Unlock();
        ComputeChunkBox(chunk);
        ComputeSphere(chunk);
    }
    return true;
}

void ReleaseTerrain(TerrainSlot& terrain) {
    for (TerrainVertexGroup& group : terrain.Groups)
        if (group.VertexBuffer)
            group.VertexBuffer->Release();
    terrain.Groups.clear();
    terrain.Chunks.clear();
    if (terrain.IndexBuffer)
        terrain.IndexBuffer->Release();
    terrain.IndexBuffer = nullptr;
    terrain.IndexCount = 0;
    Terrain_FreeNodes(terrain.Quadtree);
    terrain.Quadtree = nullptr;
    terrain.ChunkCount = -1;
}

bool ArgumentsAllowed(int32_t precision, int32_t chunksX, int32_t chunksZ, int32_t radius,
                      const TerrainSlot& terrain) {
    if (chunksX <= 0 || chunksZ <= 0 || int64_t(chunksX) * chunksZ > kMaxChunks) {
        AddLog("LANDSCAPE : Can't generate the terrain with a size of %dx%d", chunksX, chunksZ);
        return false;
    }
    // Precisions above 128 leave a chunk of 2 x 2 vertices, which the strip does not cover.
    if (precision < 2 || precision > 128) {
        AddLog("LANDSCAPE : Can't generate the terrain with a precision of %d", precision);
        return false;
    }
    if (radius < 0 || (terrain.AffineLevel != -1.0f && radius > 2)) {
        AddLog("LANDSCAPE : Can't smooth the terrain with a radius of %d", radius);
        return false;
    }
    return true;
}

// Steps 6 to 14 of a generation; false leaves partial work for the caller to release.
bool BuildChunks(TerrainSlot& terrain, const HeightPicture& picture, int32_t radius, int64_t start) {
    const int32_t n = terrain.GridSide();
    std::vector<uint16_t> strip = BuildStrip(n);
    const float step = 100.0f / float(terrain.ChunkCount + 5);
    float percent = step;
    ReportProgress(terrain, percent, 1);
    if (!CreateIndexBuffer(terrain, strip))
        return false;
    terrain.Chunks.resize(size_t(terrain.ChunkCount));
    terrain.Groups.assign(1, TerrainVertexGroup{});
    std::vector<float> heights;
    int64_t vertexTotal = 0;
    for (int32_t cz = 0; cz < terrain.ChunksZ; ++cz)
        for (int32_t cx = 0; cx < terrain.ChunksX; ++cx) {
            const int32_t index = cz * terrain.ChunksX + cx;
            TerrainChunk& chunk = terrain.Chunks[index];
            chunk.VertexCount = n * n;
            chunk.VertsX = chunk.VertsZ = n;
            if (terrain.Groups.back().VertexCount + n * n > kMaxGroupVertices)
                terrain.Groups.push_back({nullptr, index, index, 0});
            TerrainVertexGroup& group = terrain.Groups.back();
            chunk.BaseVertex = group.VertexCount;
            group.VertexCount += n * n;
            group.LastChunk = index;
            chunk.Group = int32_t(terrain.Groups.size() - 1);
            chunk.Vertices.resize(size_t(n) * n);
            chunk.NormalSums.assign(size_t(n) * n * 3, 0.0f);
            heights.assign(size_t(n) * n, 0.0f);
            FillChunk(terrain, picture, cx, cz, chunk, heights);
            if (radius == 0)
                for (size_t k = 0; k < heights.size(); ++k)
                    chunk.Vertices[k].Y = heights[k];
            else if (terrain.AffineLevel == -1.0f)
                Terrain_Affine(n, n, radius, heights.data(), chunk.Vertices.data());
            else
                Terrain_Affine2(terrain.Id, n, n, radius, heights.data(), chunk.Vertices.data());
            Terrain_ComputeNormals(n, n, chunk.Vertices.data(), chunk.NormalSums.data());
            vertexTotal += n * n;
            percent += step;
            ReportProgress(terrain, percent, 2);
        }
    StitchChunks(terrain);
    ReportProgress(terrain, step * float(terrain.ChunkCount + 2), 3);
    if (!UploadGroups(terrain))
        return false;
    AddLog("LANDSCAPE : %dx%d Landscape successfully generated with %d vertices and %d indices in "
           "%d milliseconds.",
           terrain.ChunksX, terrain.ChunksZ, int32_t(vertexTotal),
           terrain.ChunkCount * terrain.IndexCount, int32_t(NowMilliseconds() - start));
    ReportProgress(terrain, step * float(terrain.ChunkCount + 3), 4);
    if (!Terrain_GenerateQuadtree(terrain.Id))
        return false;
    ReportProgress(terrain, step * float(terrain.ChunkCount + 4), 5);
    return true;
}

} // namespace

TerrainSlot::TerrainSlot() {
    for (float& w : AffineWeights)
        w = 1.0f;
    D3DXMatrixIdentity(&WorldMatrix);
}

TerrainSlot* TerrainById(int32_t id) {
    auto& table = TheTerrains.Terrains;
    return id >= 0 && size_t(id) < table.size() ? table[size_t(id)].get() : nullptr;
}

TerrainSlot* GeneratedTerrain(int32_t id) {
    TerrainSlot* terrain = TerrainById(id);
    return terrain && terrain->Generated() ? terrain : nullptr;
}

void RefreshWorldMatrix(TerrainSlot& terrain) {
    if (!terrain.MatrixDirty)
        return;
    if (terrain.Scale.x == 0 || terrain.Scale.y == 0 || terrain.Scale.z == 0)
        terrain.Scale = {1, 1, 1};
    D3DXMATRIX rotation, scaling;
    D3DXMatrixRotationYawPitchRoll(&rotation, terrain.Rotation.y, terrain.Rotation.x, terrain.Rotation.z);
    D3DXMatrixScaling(&scaling, terrain.Scale.x, terrain.Scale.y, terrain.Scale.z);
    D3DXMatrixMultiply(&terrain.WorldMatrix, &rotation, &scaling);
    terrain.WorldMatrix._41 = terrain.Position.x;
    terrain.WorldMatrix._42 = terrain.Position.y;
    terrain.WorldMatrix._43 = terrain.Position.z;
    terrain.MatrixDirty = 0;
}

std::vector<TerrainChunk*> SelectedChunks(TerrainSlot& terrain, int32_t chunk) {
    std::vector<TerrainChunk*> selected;
    if (chunk == -1)
        for (TerrainChunk& c : terrain.Chunks)
            selected.push_back(&c);
    else if (chunk >= 0 && size_t(chunk) < terrain.Chunks.size())
        selected.push_back(&terrain.Chunks[size_t(chunk)]);
    return selected;
}

void ComputeChunkBox(TerrainChunk& chunk) {
    D3DXVECTOR3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    for (const Land_TerrainVertex& v : chunk.Vertices) {
        low = {std::min(low.x, v.X), std::min(low.y, v.Y), std::min(low.z, v.Z)};
        high = {std::max(high.x, v.X), std::max(high.y, v.Y), std::max(high.z, v.Z)};
    }
    chunk.BoxMin = low;
    chunk.BoxMax = high;
}

} // namespace qx

using namespace qx;

int32_t Terrain_Create(int32_t id) {
    if (id < 0 || id > kMaxTerrainId)
        return 0;
    auto& table = TheTerrains.Terrains;
    if (size_t(id) >= table.size())
        table.resize(size_t(id) + 1);
    if (table[size_t(id)])
        ReleaseTerrain(*table[size_t(id)]); // a record in use gives its buffers back first
    table[size_t(id)] = std::make_unique<TerrainSlot>();
    table[size_t(id)]->Id = id;
    AddLog("LANDSCAPE : Landscape object #%d has been created", id);
    return id;
}

int32_t Terrain_Generate(int32_t id, const char* file, int32_t precision, int32_t chunksX,
                         int32_t chunksZ, float x, float y, float z, int32_t radius) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain || !ArgumentsAllowed(precision, chunksX, chunksZ, radius, *terrain))
        return 0;
    if (!CurrentDevice()) {
        AddLog("LANDSCAPE : Can't generate landscape #%d without a device", id);
        return 0;
    }
    const int64_t start = NowMilliseconds();
    if (file)
        AddLog("LANDSCAPE : Generating landscape #%d from heightmap %s", id, file);
    else
        AddLog("LANDSCAPE : heightmap filename is a NULL ! Creating a empty terrain #%d", id);
    if (terrain->FactorY == 0)
        terrain->FactorY = 1.0f;
    if (terrain->ChunkCount >= 0) {
        AddLog("LANDSCAPE : Id #%d already initialized with data, trying with other", id);
        ReleaseTerrain(*terrain);
    }
    terrain->FlipSign = TheTerrains.DefaultFlipSign;
    terrain->Position = {x, y, z};
    D3DXMatrixTranslation(&terrain->WorldMatrix, x, y, z);
    terrain->MatrixDirty = 1;

    HeightPicture picture;
    if (file && !LoadHeightPicture(file, picture))
        return 0;
    terrain->ChunkCount = chunksX * chunksZ;
    terrain->ChunksX = chunksX;
    terrain->ChunksZ = chunksZ;
    terrain->Precision = precision;
    // Nothing half-built survives a failure, nor an exception (memory running out, the caller's
    // progress callback throwing, the thread cancelled in it): the record goes back to "created".
    bool built = false;
    try {
        built = BuildChunks(*terrain, picture, radius, start);
    } catch (...) {
        ReleaseTerrain(*terrain);
        throw;
    }
    if (!built) {
        ReleaseTerrain(*terrain);
        return 0;
    }
    return id;
}

int32_t Terrain_GenerateEmptyTerrain(int32_t id, int32_t precision, int32_t chunksX, int32_t chunksZ,
                                     float x, float z) {
    return Terrain_Generate(id, nullptr, precision, chunksX, chunksZ, x, 0, z, 0);
}

int32_t Terrain_FreeMemory(int32_t id) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    if (!terrain)
        return 0;
    ReleaseTerrain(*terrain);
    return 1;
}

int32_t Terrain_FreeAll() {
    for (auto& terrain : TheTerrains.Terrains)
        if (terrain)
            ReleaseTerrain(*terrain);
    TheTerrains.Terrains.clear();
    return 1;
}

int32_t Terrain_SetFactorY(int32_t id, float factor) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    terrain->FactorY = factor < 0.0001f ? 0.0001f : factor;
    return 1;
}

int32_t Terrain_SetHMMode(int32_t mode) {
    TheTerrains.HeightmapMode = mode;
    return mode;
}

int32_t Terrain_SetFlipMode(int32_t flag) {
    TheTerrains.DefaultFlipSign = flag ? -1.0f : 1.0f;
    return 1;
}

int32_t Terrain_ChangeFlipMode(int32_t id, int32_t flag) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    terrain->FlipSign = flag ? -1.0f : 1.0f;
    return 1;
}

int32_t Terrain_SetAffineFilter(int32_t id, int32_t enable, int32_t kind, const float* weights,
                                float level) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    if (!enable)
        terrain->AffineLevel = -1.0f;
    if ((kind == 1 || kind == 2) && weights) {
        const int count = kind == 1 ? 9 : 25;
        std::memcpy(terrain->AffineWeights, weights, sizeof(float) * count);
        terrain->AffineLevel = level;
        AddLog("SET AFFINE FILTER : %d weights and Affine Level %d", count, kind);
    }
    return 1;
}

int32_t Terrain_Affine(int32_t columns, int32_t rows, int32_t radius, const float* heights,
                       Land_TerrainVertex* vertices) {
    if (columns <= 0 || rows <= 0 || radius < 0 || !heights || !vertices)
        return 0;
    radius = std::min(radius, std::max(columns, rows));
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column) {
            float sum = 0;
            int32_t count = 0;
            for (int32_t dz = -radius; dz <= radius; ++dz)
                for (int32_t dx = -radius; dx <= radius; ++dx) {
                    int32_t c = column + dx, r = row + dz;
                    // The last row and column are never sampled.
                    if (c < 0 || r < 0 || c > columns - 2 || r > rows - 2)
                        continue;
                    sum += heights[size_t(r) * columns + c];
                    ++count;
                }
            const size_t k = size_t(row) * columns + column;
            vertices[k].Y = count ? sum / float(count) : heights[k];
        }
    return 1;
}

int32_t Terrain_Affine2(int32_t id, int32_t columns, int32_t rows, int32_t radius,
                        const float* heights, Land_TerrainVertex* vertices) {
    TerrainSlot* terrain = TerrainById(id);
    // 25 weights serve a radius of at most 2.
    if (!terrain || columns < 2 || rows < 2 || radius < 0 || radius > 2 || !heights || !vertices)
        return 0;
    const int32_t side = 2 * radius + 1;
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column) {
            float sum = 0;
            for (int32_t dz = -radius; dz <= radius; ++dz)
                for (int32_t dx = -radius; dx <= radius; ++dx) {
                    int32_t c = std::clamp(column + dx, 0, columns - 2);
                    int32_t r = std::clamp(row + dz, 0, rows - 2);
                    sum += terrain->AffineWeights[(dz + radius) * side + dx + radius] *
                           heights[size_t(r) * columns + c];
                }
            vertices[size_t(row) * columns + column].Y = sum / terrain->AffineLevel;
        }
    return 1;
}

int32_t Terrain_LoadFromHeightData(int32_t columns, int32_t rows, float invX, float invZ,
                                   float offsetX, float offsetZ, int32_t width, int32_t height,
                                   float* heights, Land_TerrainVertex* vertices,
                                   const uint8_t* pixels, int32_t precision, float baseX,
                                   float baseZ, int32_t empty, int32_t, float factor) {
    const bool sampled = !empty;
    if (columns < 2 || rows < 2 || !vertices ||
        (sampled && (width < 1 || height < 1 || !pixels || !heights)))
        return 0;
    const ChunkFill fill{columns, rows,   invX,      invZ,  offsetX, offsetZ,
                         width,   height, precision, baseX, baseZ,   !sampled};
    // Three bytes a pixel; the first one is the height.
    FillGrid(fill, heights, vertices,
             [&](size_t pixel) { return float(pixels[pixel * 3]) * factor; });
    return 1;
}

int32_t Terrain_ComputeNormals(int32_t columns, int32_t rows, Land_TerrainVertex* vertices,
                               float* normalSums) {
    if (columns < 2 || rows < 2 || !vertices || !normalSums)
        return 0;
    const int32_t n = columns;
    auto position = [&](size_t k) { return D3DXVECTOR3{vertices[k].X, vertices[k].Y, vertices[k].Z}; };
    for (int32_t row = 0; row + 1 < rows; ++row)
        for (int32_t column = 0; column + 1 < columns; ++column) {
            const size_t k = size_t(row) * n + column;
            D3DXVECTOR3 e1 = position(k + 1) - position(k), e2 = position(k + n) - position(k);
            D3DXVECTOR3 face, unit;
            D3DXVec3Cross(&face, &e2, &e1);
            D3DXVec3Normalize(&unit, &face);
            for (size_t corner : {k, k + 1, k + n, k + n + 1}) {
                normalSums[corner * 3] += unit.x;
                normalSums[corner * 3 + 1] += unit.y;
                normalSums[corner * 3 + 2] += unit.z;
            }
        }
    for (size_t k = 0; k < size_t(columns) * rows; ++k) {
        float x = normalSums[k * 3], y = normalSums[k * 3 + 1], z = normalSums[k * 3 + 2];
        Normalise(x, y, z);
        vertices[k].Nx = x;
        vertices[k].Ny = y;
        vertices[k].Nz = z;
    }
    return 1;
}

int32_t Terrain_SetPosition(int32_t id, float x, float y, float z) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    terrain->Position = {x, y, z};
    terrain->MatrixDirty = 1;
    return 1;
}

int32_t Terrain_SetRotation(int32_t id, float x, float y, float z) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    terrain->Rotation = {x, y, z};
    terrain->MatrixDirty = 1;
    Terrain_ComputeWater(id);
    return 1;
}

int32_t Terrain_SetScaling(int32_t id, float x, float y, float z) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    terrain->Scale = {x, y, z};
    terrain->MatrixDirty = 1;
    Terrain_ComputeWater(id);
    return 1;
}

int32_t Terrain_SetMatrix(int32_t id, const D3DXMATRIX* matrix) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain || !matrix)
        return 0;
    terrain->WorldMatrix = *matrix;
    terrain->MatrixDirty = 0;
    return 1;
}

int32_t Terrain_GetMatrix(int32_t id, D3DXMATRIX* matrix) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain || !matrix)
        return 0;
    *matrix = terrain->WorldMatrix;
    return 1;
}

int32_t Terrain_GetExtent(int32_t id, float* width, float* depth) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain || !width || !depth)
        return 0;
    *width = float(terrain->ChunksX) * terrain->Scale.x * 256;
    *depth = float(terrain->ChunksZ) * terrain->Scale.z * 256;
    return 1;
}
