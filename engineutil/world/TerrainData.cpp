/*
 * Saves a generated terrain as a binary block at a byte offset in a file, and loads such a block
 * back. Saving copies the slot into a TerrainDataBlock, encodes it in memory and then writes it.
 * Loading parses and checks the whole block before it touches the terrain, remakes the terrain
 * when the stored layout differs, and then applies placement, heights and normals. Chunks and
 * vertices carry no index in the block, so both directions must walk them in the same order.
 */
#include "world/TerrainData.h"

#include "world/Terrain.h"

#include "device/QxDevice.h"

#include "ByteReader.h"
#include "Image.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace qx {
namespace {

constexpr int64_t kMaxStoredChunks = 128 * 128;

float ReadFloat(d3dx::ByteReader& reader) {
    uint32_t bits = reader.u32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool ReadFloats(d3dx::ByteReader& reader, std::vector<float>& out, uint64_t count) {
    // Checking against the bytes left comes before the resize, so a damaged header cannot cause a
    // huge allocation for data the file does not hold.
    if (count * 4 > reader.remaining())
        return false;
    out.resize(size_t(count));
    for (float& f : out)
        f = ReadFloat(reader);
    return reader.ok();
}

// A stored position, counted from the block's start or (as older saves did) from the file's.
bool SeekStored(d3dx::ByteReader& reader, uint64_t offset, int64_t stored, int64_t expected) {
    // The stored value is only compared and the seek uses the expected position. For a block at
    // offset 1000 the sphere table may be recorded as 68 or 1068, and both lead to byte 1068.
    if (stored == expected || stored == int64_t(offset) + expected)
        return reader.seek(offset + uint64_t(expected));
    return false;
}

// Collects the block's bytes with the lowest byte of each value first, whatever the byte order of
// the machine. Floats are written as their raw bit pattern, so they come back exactly.
struct Writer {
    std::vector<uint8_t> Bytes;
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            Bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        U32(bits);
    }
};

bool WriteBlockAt(const char* file, uint64_t offset, const std::vector<uint8_t>& bytes) {
    // Open for update so that a container's bytes before and after the block survive.
    std::FILE* f = std::fopen(file, "r+b");
    // Opening for update fails when the file does not exist yet, and this second mode creates it.
    if (!f)
        f = std::fopen(file, "w+b");
    if (!f)
        return false;
    bool ok = std::fseek(f, long(offset), SEEK_SET) == 0 &&
              std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the expression so that it also happens after a failed write. Its
    // result counts because buffered bytes may only reach the disk at that point.
    return std::fclose(f) == 0 && ok;
}

TerrainDataBlock BlockOf(const TerrainSlot& terrain, int32_t mode) {
    TerrainDataBlock block;
    block.Mode = mode;
    block.ChunksX = terrain.ChunksX;
    block.ChunksZ = terrain.ChunksZ;
    block.Precision = terrain.Precision;
    std::memcpy(block.Position, &terrain.Position, sizeof block.Position);
    std::memcpy(block.Rotation, &terrain.Rotation, sizeof block.Rotation);
    std::memcpy(block.Scale, &terrain.Scale, sizeof block.Scale);
    for (const TerrainChunk& c : terrain.Chunks)
        block.Spheres.insert(block.Spheres.end(), {c.SphereCentre.x, c.SphereCentre.y, c.SphereCentre.z, c.SphereRadius});
    // Heights run chunk by chunk and, inside a chunk, in vertex order. ApplyBlock reads them back
    // with one running index, so a change of order here must be made there too.
    for (const TerrainChunk& c : terrain.Chunks)
        for (const Land_TerrainVertex& v : c.Vertices)
            block.Heights.push_back(v.Y);
    if (mode != 0)
        for (const TerrainChunk& c : terrain.Chunks)
            for (const Land_TerrainVertex& v : c.Vertices)
                block.Normals.insert(block.Normals.end(), {v.Nx, v.Ny, v.Nz});
    return block;
}

// Expects four floats per chunk, that is, a block whose chunk count equals the terrain's. The
// loader sees to that before calling.
void ApplySpheres(TerrainSlot& terrain, const TerrainDataBlock& block) {
    for (size_t c = 0; c < terrain.Chunks.size(); ++c) {
        TerrainChunk& chunk = terrain.Chunks[c];
        chunk.SphereCentre = {block.Spheres[c * 4], block.Spheres[c * 4 + 1], block.Spheres[c * 4 + 2]};
        chunk.SphereRadius = block.Spheres[c * 4 + 3];
    }
}

void ApplyBlock(TerrainSlot& terrain, const TerrainDataBlock& block) {
    // A stored scale of zero on all three axes is taken as no scale and becomes 1, 1, 1. If only
    // some axes are zero, the values are used as stored.
    const bool unscaled = block.Scale[0] == 0 && block.Scale[1] == 0 && block.Scale[2] == 0;
    terrain.Scale = unscaled ? D3DXVECTOR3{1, 1, 1} : D3DXVECTOR3{block.Scale[0], block.Scale[1], block.Scale[2]};
    terrain.Position = {block.Position[0], block.Position[1], block.Position[2]};
    terrain.Rotation = {block.Rotation[0], block.Rotation[1], block.Rotation[2]};
    terrain.MatrixDirty = 1;
    // A block without vertex data still moves, turns and scales the terrain, but leaves its
    // heights, normals and quadtree as they were.
    if (!block.HasVertexData())
        return;
    // The index runs on across chunks without a bounds check. It relies on the terrain having the
    // block's chunk counts and precision.
    size_t k = 0;
    for (TerrainChunk& chunk : terrain.Chunks) {
        for (Land_TerrainVertex& v : chunk.Vertices)
            v.Y = block.Heights[k++];
        ComputeChunkBox(chunk);
    }
    if (block.Mode != 0) {
        k = 0;
        for (TerrainChunk& chunk : terrain.Chunks)
            for (Land_TerrainVertex& v : chunk.Vertices) {
                v.Nx = block.Normals[k++];
                v.Ny = block.Normals[k++];
                v.Nz = block.Normals[k++];
            }
    }
    // The tree is rebuilt after the new heights and chunk boxes are in place. The pointer is
    // cleared in between so that it never refers to freed nodes.
    Terrain_FreeNodes(terrain.Quadtree);
    terrain.Quadtree = nullptr;
    Terrain_GenerateQuadtree(terrain.Id);
}

} // namespace

// The output is reset only once the magic number is accepted, and a later failure can leave it
// partly filled. Its contents are meaningful only when the result is None.
TerrainDataProblem ParseTerrainData(std::span<const uint8_t> file, uint64_t offset, TerrainDataBlock& out) {
    d3dx::ByteReader reader(file);
    if (offset >= file.size() || !reader.seek(offset))
        return TerrainDataProblem::Truncated;
    const uint32_t magic = reader.u32();
    if (!reader.ok())
        return TerrainDataProblem::Truncated;
    if (magic == kOldTerrainDataMagic)
        return TerrainDataProblem::OldFormat;
    if (magic != kTerrainDataMagic)
        return TerrainDataProblem::ForeignMagic;
    out = {};
    out.Mode = reader.i32();
    const int32_t count = reader.i32();
    out.ChunksX = reader.i32();
    out.ChunksZ = reader.i32();
    out.Precision = reader.i32();
    const int32_t tablePosition = reader.i32(), heightPosition = reader.i32();
    for (float* field : {out.Position, out.Rotation, out.Scale})
        for (int i = 0; i < 3; ++i)
            field[i] = ReadFloat(reader);
    if (!reader.ok())
        return TerrainDataProblem::Truncated;
    // The product is taken in 64 bits so that large counts cannot wrap: 65536 by 65536 would
    // become 0 in 32 bits, but here it exceeds the limit and is refused. The separately stored
    // chunk count must agree with it.
    const int64_t chunks = int64_t(out.ChunksX) * out.ChunksZ;
    if (out.ChunksX <= 0 || out.ChunksZ <= 0 || chunks > kMaxStoredChunks || count != chunks ||
        out.Precision < 2 || out.Precision > 128)
        return TerrainDataProblem::BadLayout;
    // Vertices along one side of a chunk: precision 8 gives 256 / 8 + 1 = 33, hence 33 * 33 = 1089
    // heights per chunk. The range check above rules out a division by zero.
    const int64_t n = 256 / out.Precision + 1;
    const int64_t tableBytes = 16 * chunks;
    if (!SeekStored(reader, offset, tablePosition, kTerrainDataHeaderSize))
        return TerrainDataProblem::BadLayout;
    if (!ReadFloats(reader, out.Spheres, uint64_t(chunks) * 4))
        return TerrainDataProblem::Truncated;
    if (!out.HasVertexData())
        return TerrainDataProblem::None;
    // Heights must follow the sphere table directly. With 2 by 2 chunks the table takes 4 * 16 =
    // 64 bytes, so they start at 68 + 64 = 132.
    if (!SeekStored(reader, offset, heightPosition, kTerrainDataHeaderSize + tableBytes))
        return TerrainDataProblem::BadLayout;
    if (!ReadFloats(reader, out.Heights, uint64_t(chunks * n * n)))
        return TerrainDataProblem::Truncated;
    // Normals have no position of their own in the header and are read from where the heights
    // ended.
    if (out.Mode != 0 && !ReadFloats(reader, out.Normals, uint64_t(chunks * n * n * 3)))
        return TerrainDataProblem::Truncated;
    return TerrainDataProblem::None;
}

std::vector<uint8_t> EncodeTerrainData(const TerrainDataBlock& block) {
    Writer w;
    const int32_t chunks = block.ChunksX * block.ChunksZ;
    // These eight integers take 32 bytes and the nine placement floats after them 36, which makes
    // the 68 bytes of the header. Adding or reordering a field means changing the size constant
    // and the parser as well.
    for (uint32_t v : {kTerrainDataMagic, uint32_t(block.Mode), uint32_t(chunks), uint32_t(block.ChunksX),
                       uint32_t(block.ChunksZ), uint32_t(block.Precision), uint32_t(kTerrainDataHeaderSize),
                       uint32_t(kTerrainDataHeaderSize + 16 * chunks)})
        w.U32(v);
    for (const float* field : {block.Position, block.Rotation, block.Scale})
        for (int i = 0; i < 3; ++i)
            w.F32(field[i]);
    for (const std::vector<float>* floats : {&block.Spheres, &block.Heights, &block.Normals})
        for (float f : *floats)
            w.F32(f);
    return w.Bytes;
}

} // namespace qx

using namespace qx;

int32_t Terrain_SaveTerrainData(int32_t id, const char* file, int32_t mode, int32_t offset) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain || terrain->ChunkCount < 1) {
        AddLog("LANDSCAPE : Can't save a empty or not generated terrain");
        return 0;
    }
    if (!file || offset < 0) {
        AddLog("LANDSCAPE : Can't save the terrain on this file %s, check your path and filename.",
               file ? file : "(none)");
        return 0;
    }
    AddLog("LANDSCAPE : Save the terrain data to file %s", file);
    const auto start = std::chrono::steady_clock::now();
    // The block is encoded completely before the file is opened, so the terrain is no longer read
    // once writing begins.
    if (!WriteBlockAt(file, uint64_t(offset), EncodeTerrainData(BlockOf(*terrain, mode)))) {
        AddLog("LANDSCAPE : Can't save the terrain on this file %s, check your path and filename.", file);
        return 0;
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    AddLog("LANDSCAPE : Landscape saved to file %s in %d milliseconds", file, int32_t(elapsed.count()));
    return 1;
}

int32_t Terrain_LoadTerrainData(int32_t id, const char* file, int32_t offset) {
    TerrainSlot* terrain = GeneratedTerrain(id);
    if (!terrain || !file)
        return 0;
    d3dx::Bytes bytes;
    if (!d3dx::readFileBytes(file, bytes)) {
        AddLog("LANDSCAPE : Couldn't load %s, file not found.", file);
        return 0;
    }
    TerrainDataBlock block;
    // A negative offset is answered before the cast, which would otherwise turn it into a huge
    // unsigned position. It is reported like a truncated file.
    switch (offset < 0 ? TerrainDataProblem::Truncated : ParseTerrainData(bytes, uint64_t(offset), block)) {
    case TerrainDataProblem::None:
        break;
    case TerrainDataProblem::OldFormat:
        AddLog("LANDSCAPE : You're trying to load an terrain data that has been created with the old "
               "terrain format, can't  read it, please update the terrain data");
        return 0;
    case TerrainDataProblem::ForeignMagic:
        AddLog("LANDSCAPE : The terrain file %s isn't a Quenyx3D terrain file.", file);
        return 0;
    case TerrainDataProblem::Truncated:
    case TerrainDataProblem::BadLayout:
        AddLog("LANDSCAPE : The terrain file %s is damaged or cut short at offset %d.", file, offset);
        return 0;
    }
    // Another size or precision: the terrain is made again, empty, to the stored layout.
    if (block.ChunksX != terrain->ChunksX || block.ChunksZ != terrain->ChunksZ ||
        block.Precision != terrain->Precision) {
        // This point is reached only after the block has parsed without a problem, so an
        // unreadable or damaged file leaves the existing terrain as it was.
        Terrain_FreeMemory(id);
        Terrain_GenerateEmptyTerrain(id, block.Precision, block.ChunksX, block.ChunksZ, block.Position[0],
                                     block.Position[2]);
        terrain = GeneratedTerrain(id); // id 0 answers 0 on success too, so the record tells
        if (!terrain)
            return 0;
    }
    ApplyBlock(*terrain, block);
    Terrain_RefreshTerrain(id, -1);
    // The stored spheres outlive the refresh, so that loading and saving again give the same bytes.
    ApplySpheres(*terrain, block);
    return 1;
}
