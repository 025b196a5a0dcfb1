#pragma once

// The library's terrain data block: heights, normals and placement of a generated terrain,
// stored at a caller's byte offset inside a file (TerrainData.cpp).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx {

constexpr uint32_t kTerrainDataMagic = 0x52524555;    // "UERR"
constexpr uint32_t kOldTerrainDataMagic = 0x52524554; // "TERR"
constexpr int32_t kTerrainDataHeaderSize = 68;

struct TerrainDataBlock {
    int32_t Mode = 0; // 0 heights only, 1 or 2 heights and normals, others no vertex data
    int32_t ChunksX = 0, ChunksZ = 0, Precision = 0;
    float Position[3] = {}, Rotation[3] = {}, Scale[3] = {};
    std::vector<float> Spheres; // centre x, y, z and radius per chunk
    std::vector<float> Heights; // n * n per chunk
    std::vector<float> Normals; // 3 * n * n per chunk, modes 1 and 2
    bool HasVertexData() const { return Mode >= 0 && Mode <= 2; }
};

enum class TerrainDataProblem { None, Truncated, OldFormat, ForeignMagic, BadLayout };

// Reads a block that starts at `offset` of the file's bytes. Positions inside are counted
// from the block's start; a position counted from the file's start (offset + 68, ...) is
// accepted too.
TerrainDataProblem ParseTerrainData(std::span<const uint8_t> file, uint64_t offset, TerrainDataBlock& out);

// The bytes of a block, positions counted from its start.
std::vector<uint8_t> EncodeTerrainData(const TerrainDataBlock& block);

} // namespace qx
