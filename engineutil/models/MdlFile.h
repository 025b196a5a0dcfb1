#pragma once

// The Half-Life studio model file (MDL) read into plain records: bones, hit boxes, sequences,
// textures and the triangle commands of every body part's first model, expanded into
// triangle corners. Every table is checked against the file before it is read, every index
// against what it points into, and the meshes and triangles the body parts build against the
// bytes the file stores, counted again where parts or meshes share them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx {

struct MdlBone {
    char Name[33];
    int32_t Parent; // -1 for a root, else an earlier bone
    float Value[6]; // position x, y, z, rotation x, y, z
    float Scale[6];
};

struct MdlBoneBox {
    int32_t Bone;
    float Min[3];
    float Max[3];
};

struct MdlSequenceInfo {
    char Label[33];
    float Fps;
    int32_t FrameCount;
    int32_t AnimationOffset;
    int32_t Group;
};

struct MdlTextureInfo {
    char Name[65];
    int32_t Width, Height;
    int32_t PixelOffset; // width x height palette indices, then 256 x RGB, inside the file
};

// One triangle corner as drawn: the vertex entry's position, the normal entry's normal, the
// texture coordinate and the vertex's bone.
struct MdlCorner {
    float Position[3];
    float Normal[3];
    int16_t S, T;
    int32_t Bone;
};

struct MdlMeshInfo {
    int32_t VertexStart;
    int32_t VertexEnd;
    int32_t SkinRef;
};

struct MdlFileData {
    std::vector<MdlBone> Bones;
    std::vector<MdlBoneBox> BoneBoxes;
    std::vector<MdlSequenceInfo> Sequences;
    int32_t SequenceGroupCount = 0;
    std::vector<MdlTextureInfo> Textures;
    std::vector<MdlMeshInfo> Meshes;
    std::vector<MdlCorner> Corners;
};

enum class MdlRefusal { None, NotStudio, NoGeometry, Damaged };

constexpr int32_t kMdlMaxBones = 128;
constexpr int32_t kMdlMaxSequenceGroups = 100; // group files are named with two digits
constexpr int32_t kMdlMaxTextureSide = 4096;
constexpr size_t kMdlAnimationRecord = 12; // six u16 stream offsets per bone

// Reads a model file. Damaged files give the reason in `detail`.
MdlRefusal ReadMdlFile(std::span<const uint8_t> image, MdlFileData& out, std::string& detail);

// Reads only the texture table of a studio file (the model's "T" file).
bool ReadMdlTextures(std::span<const uint8_t> image, std::vector<MdlTextureInfo>& out);

// A sequence-group file: "IDSQ" and a header of 76 bytes before its animation data.
bool IsMdlSequenceGroup(std::span<const uint8_t> image);

} // namespace qx
