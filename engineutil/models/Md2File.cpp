/*
 * Turns a Quake 2 model image into plain records: ident, header, first skin name, texture
 * coordinates, triangles, then frames. The header's counts and offsets are checked together before
 * any table is read, so the later steps can size their vectors and seek by them without further
 * range tests. What the header cannot vouch for, the triangle indices and the frame floats, is
 * tested while it is read. Frame vertices stay packed in the image and are unpacked one at a time
 * by DecodeMd2Vertex.
 */
#include "Md2File.h"

#include "ByteReader.h"

#include <cmath>
#include <cstring>

namespace qx {
namespace {

struct Header {
    int32_t SkinWidth, SkinHeight, FrameSize, SkinCount, VertexCount, TexCoordCount;
    int32_t TriangleCount, FrameCount, SkinOffset, TexCoordOffset, TriangleOffset, FrameOffset;
};

constexpr uint64_t kSkinNameSize = 64;
constexpr uint64_t kFrameHeaderSize = 40; // scale, translate, name

// Starts at byte 8, past the ident and version; the fields follow in file order, so no read may be
// moved or dropped, not even one whose value goes unused.
bool readHeader(d3dx::ByteReader& in, Header& h) {
    h.SkinWidth = (in.seek(8), in.i32());
    h.SkinHeight = in.i32();
    h.FrameSize = in.i32();
    h.SkinCount = in.i32();
    h.VertexCount = in.i32();
    h.TexCoordCount = in.i32();
    h.TriangleCount = in.i32();
    in.i32(); // GL command count
    h.FrameCount = in.i32();
    h.SkinOffset = in.i32();
    h.TexCoordOffset = in.i32();
    h.TriangleOffset = in.i32();
    h.FrameOffset = in.i32();
    return in.ok();
}

bool inRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// A block of count records of size bytes at offset lies inside the file.
bool blockInside(int32_t offset, int64_t count, int64_t size, size_t fileSize) {
    // Count and size must not be negative, since they are cast to unsigned. Both come from 32-bit
    // values, so the 64-bit product and sum cannot wrap.
    return offset >= 0 && uint64_t(offset) + uint64_t(count) * uint64_t(size) <= fileSize;
}

const char* checkHeader(const Header& h, size_t fileSize) {
    if (!inRange(h.SkinWidth, 1, kMd2MaxSkinSide) || !inRange(h.SkinHeight, 1, kMd2MaxSkinSide))
        return "bad skin size";
    if (!inRange(h.VertexCount, 1, kMd2MaxVertices) || !inRange(h.TexCoordCount, 1, kMd2MaxVertices) ||
        !inRange(h.TriangleCount, 1, kMd2MaxTriangles) || !inRange(h.FrameCount, 1, kMd2MaxFrames) ||
        !inRange(h.SkinCount, 0, kMd2MaxSkins))
        return "bad counts";
    // A frame of 100 vertices needs 40 + 400 = 440 bytes. A larger size is accepted, because
    // readFrames steps by FrameSize. This test also makes FrameSize positive before blockInside
    // casts it.
    if (int64_t(h.FrameSize) < int64_t(kFrameHeaderSize) + 4 * int64_t(h.VertexCount))
        return "frame size too small for its vertices";
    if (!blockInside(h.SkinOffset, h.SkinCount, kSkinNameSize, fileSize) ||
        !blockInside(h.TexCoordOffset, h.TexCoordCount, 4, fileSize) ||
        !blockInside(h.TriangleOffset, h.TriangleCount, 12, fileSize) ||
        !blockInside(h.FrameOffset, h.FrameCount, h.FrameSize, fileSize))
        return "a table lies outside the file";
    // Example: 1000 triangles in 100 frames build 300000 corners, so the file must have at least
    // 75000 bytes.
    if (3 * uint64_t(h.TriangleCount) * uint64_t(h.FrameCount) > kMd2CornersPerStoredByte * fileSize)
        return "its frames build more corners than the file pays for";
    return nullptr;
}

float readFloat(d3dx::ByteReader& in) {
    uint32_t bits = in.u32();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Names in the file need not be terminated: at most size bytes, up to the first zero.
std::string readName(std::span<const uint8_t> bytes) {
    size_t length = 0;
    while (length < bytes.size() && bytes[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

bool readTriangles(d3dx::ByteReader& in, const Header& h, Md2FileData& out) {
    in.seek(uint64_t(h.TriangleOffset));
    out.Triangles.resize(size_t(h.TriangleCount));
    for (Md2Triangle& t : out.Triangles) {
        int16_t values[6];
        for (int16_t& v : values)
            v = in.i16();
        for (int k = 0; k < 3; ++k) {
            // The first three values index vertices, the last three texture coordinates. Negative
            // ones are refused before the cast, which would turn -1 into 65535.
            if (values[k] < 0 || values[k] >= h.VertexCount || values[3 + k] < 0 ||
                values[3 + k] >= h.TexCoordCount)
                return false;
            t.Vertex[k] = uint16_t(values[k]);
            t.TexCoord[k] = uint16_t(values[3 + k]);
        }
    }
    return in.ok();
}

bool readFrames(d3dx::ByteReader& in, const Header& h, Md2FileData& out) {
    out.Frames.resize(size_t(h.FrameCount));
    for (int32_t f = 0; f < h.FrameCount; ++f) {
        Md2FrameData& frame = out.Frames[size_t(f)];
        // Each frame is found from its own start, so bytes after its vertices are skipped.
        in.seek(uint64_t(h.FrameOffset) + uint64_t(f) * uint64_t(h.FrameSize));
        for (float& s : frame.Scale)
            s = readFloat(in);
        for (float& t : frame.Translate)
            t = readFloat(in);
        // One infinite or NaN value here would spoil that axis of every vertex decoded from the
        // frame.
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(frame.Scale[k]) || !std::isfinite(frame.Translate[k]))
                return false;
        // The name has at most 16 characters, so with its zero it fits the 17 bytes of Name.
        std::string name = readName(in.bytes(16));
        std::memcpy(frame.Name, name.c_str(), name.size() + 1);
        frame.Vertices = in.bytes(uint64_t(h.VertexCount) * 4);
    }
    return in.ok();
}

} // namespace

bool ReadMd2File(std::span<const uint8_t> image, Md2FileData& out, std::string& refusal) {
    // Clears what an earlier read left, so old records never mix with new ones.
    out = Md2FileData{};
    d3dx::ByteReader in(image);
    if (image.size() < 4 || std::memcmp(image.data(), "IDP2", 4) != 0) {
        refusal = "bad Ident";
        return false;
    }
    Header h{};
    if (!readHeader(in, h)) {
        refusal = "header cut short";
        return false;
    }
    if (const char* fault = checkHeader(h, image.size())) {
        refusal = fault;
        return false;
    }
    out.SkinWidth = h.SkinWidth;
    out.SkinHeight = h.SkinHeight;
    out.SkinCount = h.SkinCount;
    out.VertexCount = h.VertexCount;
    // Only the first name is kept; without skins SkinName stays empty.
    if (h.SkinCount > 0) {
        in.seek(uint64_t(h.SkinOffset));
        out.SkinName = readName(in.bytes(kSkinNameSize));
    }
    in.seek(uint64_t(h.TexCoordOffset));
    out.TexCoords.resize(size_t(h.TexCoordCount));
    for (Md2TexCoord& c : out.TexCoords) {
        c.S = in.i16();
        c.T = in.i16();
    }
    if (!readTriangles(in, h, out)) {
        refusal = "triangle index outside the vertices or texture coordinates";
        return false;
    }
    if (!readFrames(in, h, out) || !in.ok()) {
        refusal = "bad frame";
        return false;
    }
    return true;
}

// The vertex number is not tested here: it must be from 0 to below VertexCount, as the indices in
// Md2Triangle are. With scale 0.5 and translate -30, byte 200 gives 70.
void DecodeMd2Vertex(const Md2FrameData& frame, int32_t vertex, float position[3]) {
    const uint8_t* v = frame.Vertices.data() + size_t(vertex) * 4;
    for (int k = 0; k < 3; ++k)
        position[k] = float(v[k]) * frame.Scale[k] + frame.Translate[k];
}

} // namespace qx
