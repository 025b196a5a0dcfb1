#pragma once

// The Quake 2 model file (MD2) read into plain records. Every count, offset and index of the
// header is checked against the file before anything is read, so a model built from these
// records never reaches outside the file.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx {

struct Md2TexCoord {
    int16_t S, T;
};

struct Md2Triangle {
    uint16_t Vertex[3];   // below the file's vertex count
    uint16_t TexCoord[3]; // below the file's texture coordinate count
};

struct Md2FrameData {
    float Scale[3];
    float Translate[3];
    char Name[17]; // the file's 16 bytes, always terminated here
    std::span<const uint8_t> Vertices; // 4 bytes per vertex: x, y, z, normal index
};

struct Md2FileData {
    int32_t SkinWidth = 0;
    int32_t SkinHeight = 0;
    int32_t SkinCount = 0;
    int32_t VertexCount = 0;
    std::string SkinName; // the first skin, when there is one
    std::vector<Md2TexCoord> TexCoords;
    std::vector<Md2Triangle> Triangles;
    std::vector<Md2FrameData> Frames;
};

// Caps well above any model the MD2 tools write; larger counts are taken as a broken header.
constexpr int32_t kMd2MaxVertices = 32767; // indices are 16-bit
constexpr int32_t kMd2MaxTriangles = 65536;
constexpr int32_t kMd2MaxFrames = 8192;
constexpr int32_t kMd2MaxSkins = 64;
constexpr int32_t kMd2MaxSkinSide = 65536;
// Every frame holds every triangle corner again (a vertex buffer of 32 bytes a corner, or 12
// on the software path), so the corners all frames build are paid for by the file's bytes:
// a closed model stores a frame vertex (4 bytes) for every 6 corners, a double-sided one for
// every 12, so no real file builds more than 3 corners per byte it stores.
constexpr uint64_t kMd2CornersPerStoredByte = 4;

// Reads a whole file image. False with the reason when the file is refused; the records then
// hold nothing to rely on. Frame vertices point into the image, which must outlive them.
bool ReadMd2File(std::span<const uint8_t> image, Md2FileData& out, std::string& refusal);

// A frame vertex's position: byte x scale + translate per axis.
void DecodeMd2Vertex(const Md2FrameData& frame, int32_t vertex, float position[3]);

} // namespace qx
