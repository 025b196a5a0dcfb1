/*
 * Checks a studio model image and unpacks it into plain records. The Reader takes the bones first,
 * because hit boxes, animation sizes and vertex bones are tested against their number; geometry
 * comes last and turns strips and fans into one flat corner list, in which each mesh owns a range.
 * Each step returns null or a text naming the fault, and the first fault ends the read. The
 * texture table has a function of its own, so a separate texture file passes the same checks.
 */
#include "MdlFile.h"

#include "ByteReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qx {
namespace {

using d3dx::ByteReader;

constexpr int32_t kMaxBoneBoxes = 4096;
constexpr int32_t kMaxSequences = 4096;
constexpr int32_t kMaxTextures = 1024;
constexpr int32_t kMaxBodyParts = 256;
constexpr int32_t kMaxMeshes = 4096;
constexpr int32_t kMaxModelVertices = 32767; // indices are 16-bit
// 3145728 corners, or 1048576 triangles, which also keeps the corner numbers in MdlMeshInfo well
// inside int32_t.
constexpr size_t kMaxCorners = size_t(3) << 20;

struct Table {
    int32_t Count, Offset;
};

// A table of count records of size bytes at offset lies inside the file, count in [0, cap].
bool tableInside(const Table& t, int64_t size, int32_t cap, size_t fileSize) {
    // The sign tests come before the casts to unsigned, and the sum is taken in 64 bits so that it
    // cannot wrap. An empty table passes with any offset from 0 up to the file size.
    return t.Count >= 0 && t.Count <= cap && t.Offset >= 0 &&
           uint64_t(t.Offset) + uint64_t(t.Count) * uint64_t(size) <= fileSize;
}

Table tableAt(ByteReader& in, uint64_t at) {
    in.seek(at);
    Table t;
    t.Count = in.i32();
    t.Offset = in.i32();
    return t;
}

float f32(ByteReader& in) {
    uint32_t bits = in.u32();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

bool finite(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// The array's size sets how many bytes are read: char[33] takes a 32-byte field and keeps one byte
// for the zero. Resizing a name in the records therefore changes what is read from the file.
template <size_t N> void name(ByteReader& in, char (&out)[N]) {
    std::span<const uint8_t> bytes = in.bytes(N - 1);
    size_t length = 0;
    while (length < bytes.size() && bytes[length] != 0)
        ++length;
    std::memcpy(out, bytes.data(), length);
    out[length] = 0;
}

// Holds the state the steps share: the records built so far and the bytes paid for. bones() must
// run before the other steps. The fault texts are string literals, so they outlive the Reader.
class Reader {
public:
    Reader(std::span<const uint8_t> image, MdlFileData& out) : image_(image), in_(image), out_(out) {}

    const char* bones() {
        Table t = tableAt(in_, 140);
        if (!tableInside(t, 112, kMdlMaxBones, size()))
            return "bone table outside the file";
        out_.Bones.resize(size_t(t.Count));
        for (int32_t b = 0; b < t.Count; ++b) {
            MdlBone& bone = out_.Bones[size_t(b)];
            uint64_t at = uint64_t(t.Offset) + 112 * uint64_t(b);
            in_.seek(at);
            name(in_, bone.Name);
            in_.seek(at + 32);
            bone.Parent = in_.i32();
            in_.seek(at + 64);
            for (float& v : bone.Value)
                v = f32(in_);
            for (float& s : bone.Scale)
                s = f32(in_);
            // With parents always before their children, one forward pass over the bones can work
            // out each parent first, and no cycle can occur. Bone 0 can only be a root.
            if (bone.Parent < -1 || bone.Parent >= b)
                return "bone parent is not an earlier bone";
            if (!finite(bone.Value, 6) || !finite(bone.Scale, 6))
                return "bone values not finite";
        }
        return nullptr;
    }

    const char* boneBoxes() {
        Table t = tableAt(in_, 156);
        // Returns before the offset is looked at, so a model without hit boxes may hold any value
        // there.
        if (t.Count == 0)
            return nullptr;
        if (!tableInside(t, 32, kMaxBoneBoxes, size()))
            return "hit box table outside the file";
        out_.BoneBoxes.resize(size_t(t.Count));
        for (int32_t i = 0; i < t.Count; ++i) {
            MdlBoneBox& box = out_.BoneBoxes[size_t(i)];
            in_.seek(uint64_t(t.Offset) + 32 * uint64_t(i));
            box.Bone = in_.i32();
            in_.i32();
            for (float& v : box.Min)
                v = f32(in_);
            for (float& v : box.Max)
                v = f32(in_);
            if (box.Bone < 0 || box.Bone >= int32_t(out_.Bones.size()))
                return "hit box bone outside the bones";
            if (!finite(box.Min, 3) || !finite(box.Max, 3))
                return "hit box not finite";
        }
        return nullptr;
    }

    const char* sequences() {
        Table t = tableAt(in_, 164);
        in_.seek(172);
        out_.SequenceGroupCount = in_.i32();
        if (out_.SequenceGroupCount < 0 || out_.SequenceGroupCount > kMdlMaxSequenceGroups)
            return "bad sequence group count";
        if (!tableInside(t, 176, kMaxSequences, size()))
            return "sequence table outside the file";
        // Each sequence needs one record per bone: 50 bones take 600 bytes. Only these records are
        // covered; the value streams their offsets lead to are not followed here.
        const uint64_t animationBytes = kMdlAnimationRecord * out_.Bones.size();
        out_.Sequences.resize(size_t(t.Count));
        for (int32_t i = 0; i < t.Count; ++i) {
            MdlSequenceInfo& s = out_.Sequences[size_t(i)];
            uint64_t at = uint64_t(t.Offset) + 176 * uint64_t(i);
            in_.seek(at);
            name(in_, s.Label);
            in_.seek(at + 32);
            s.Fps = f32(in_);
            in_.seek(at + 56);
            s.FrameCount = in_.i32();
            in_.seek(at + 124);
            s.AnimationOffset = in_.i32();
            in_.seek(at + 156);
            s.Group = in_.i32();
            if (s.FrameCount < 0 || !std::isfinite(s.Fps) || s.AnimationOffset < 0)
                return "bad sequence";
            // Group 0 is the model file itself, so it is valid even when the group count is 0.
            if (s.Group < 0 || s.Group >= std::max(out_.SequenceGroupCount, 1))
                return "sequence group outside the groups";
            // Group files are checked when their sequence is set; the model's own now.
            if (s.Group == 0 && uint64_t(s.AnimationOffset) + animationBytes > size())
                return "animation outside the file";
        }
        return nullptr;
    }

    const char* geometry() {
        Table parts = tableAt(in_, 204);
        if (!tableInside(parts, 76, kMaxBodyParts, size()))
            return "body part table outside the file";
        for (int32_t p = 0; p < parts.Count; ++p) {
            in_.seek(uint64_t(parts.Offset) + 76 * uint64_t(p) + 64);
            int32_t modelCount = in_.i32();
            in_.seek(uint64_t(parts.Offset) + 76 * uint64_t(p) + 72);
            int32_t modelOffset = in_.i32();
            if (modelCount < 1)
                continue; // a body part without models adds nothing
            // A table of one record serves as the bounds test for a single model. Only the first
            // model of the part is read, whatever modelCount says.
            if (!tableInside({1, modelOffset}, 112, 1, size()))
                return "model outside the file";
            if (const char* fault = model(uint64_t(modelOffset)))
                return fault;
        }
        return nullptr;
    }

private:
    struct ModelTables {
        int32_t VertexCount, NormalCount, VertexBoneOffset, VertexOffset, NormalOffset;
        std::vector<float> Positions, Normals; // read once, then copied to every corner
    };

    size_t size() const { return image_.size(); }

    // Body parts may name one model and meshes one command list, so each mesh a part builds
    // pays for its record and every command it walks out of the file's bytes, again when
    // another mesh or part walks them: sharing builds no more triangles, and no more meshes
    // to draw one by one, than a file as large that stores them all.
    static constexpr const char* kBeyondTheFile = "more meshes and triangle commands than the file stores";
    // The sum only grows, and a false result ends the whole read. Two meshes sharing a command
    // list of 1000 bytes pay 1020 each, 2040 together.
    bool pay(uint64_t bytes) {
        spent_ += bytes;
        return spent_ <= size();
    }

    // Does no range test: the caller must have checked the table first, which also bounds the
    // allocation.
    std::vector<float> floats(int32_t offset, int32_t count) {
        std::vector<float> values(static_cast<size_t>(count));
        in_.seek(uint64_t(offset));
        for (float& v : values)
            v = f32(in_);
        return values;
    }

    const char* model(uint64_t at) {
        in_.seek(at + 72);
        // Braces evaluate their reads from left to right, count then offset; as arguments of a
        // plain function call their order would not be fixed. The entries in triangleCommands rely
        // on the same rule.
        Table meshes{in_.i32(), in_.i32()};
        ModelTables m;
        m.VertexCount = in_.i32();
        m.VertexBoneOffset = in_.i32();
        m.VertexOffset = in_.i32();
        m.NormalCount = in_.i32();
        in_.i32();
        m.NormalOffset = in_.i32();
        if (!tableInside(meshes, 20, kMaxMeshes, size()) ||
            !tableInside({m.VertexCount, m.VertexOffset}, 12, kMaxModelVertices, size()) ||
            !tableInside({m.VertexCount, m.VertexBoneOffset}, 1, kMaxModelVertices, size()) ||
            !tableInside({m.NormalCount, m.NormalOffset}, 12, kMaxModelVertices, size()))
            return "model tables outside the file";
        // One byte per vertex names its bone. Testing them all here lets corner() copy the number
        // unchecked.
        for (int32_t v = 0; v < m.VertexCount; ++v)
            if (image_[size_t(m.VertexBoneOffset) + size_t(v)] >= out_.Bones.size())
                return "vertex bone outside the bones";
        m.Positions = floats(m.VertexOffset, m.VertexCount * 3);
        m.Normals = floats(m.NormalOffset, m.NormalCount * 3);
        for (int32_t i = 0; i < meshes.Count; ++i) {
            in_.seek(uint64_t(meshes.Offset) + 20 * uint64_t(i) + 4);
            int32_t commands = in_.i32();
            int32_t skinRef = in_.i32();
            // The start is taken before the commands append their corners and the end after, so
            // the ranges follow one another without gaps. A mesh with an empty list is kept, with
            // start equal to end.
            MdlMeshInfo mesh{int32_t(out_.Corners.size()), 0, skinRef};
            if (!pay(20))
                return kBeyondTheFile;
            if (const char* fault = triangleCommands(commands, m))
                return fault;
            mesh.VertexEnd = int32_t(out_.Corners.size());
            out_.Meshes.push_back(mesh);
        }
        return nullptr;
    }

    struct Entry {
        int16_t Vertex, Normal, S, T;
    };

    // Trusts the entry's indices: triangleCommands must have tested them against the counts in m.
    MdlCorner corner(const Entry& e, const ModelTables& m) {
        MdlCorner c{};
        for (int k = 0; k < 3; ++k) {
            c.Position[k] = m.Positions[3 * size_t(e.Vertex) + size_t(k)];
            c.Normal[k] = m.Normals[3 * size_t(e.Normal) + size_t(k)];
        }
        c.S = e.S;
        c.T = e.T;
        c.Bone = image_[size_t(m.VertexBoneOffset) + size_t(e.Vertex)];
        return c;
    }

    // Fans and strips into triangle corners; the list ends at a zero count, and never past
    // the file's end.
    const char* triangleCommands(int32_t offset, const ModelTables& m) {
        if (offset < 0 || uint64_t(offset) >= size())
            return "triangle commands outside the file";
        ByteReader commands(image_);
        commands.seek(uint64_t(offset));
        std::vector<Entry> entries;
        // walked marks where the current command begins, so the payment below covers its count and
        // entries: 2 + 8 x 4 = 34 bytes for four entries.
        for (size_t walked = commands.position();; walked = commands.position()) {
            int16_t count = commands.i16();
            // Asked before the count is used, so that a read past the end is not taken for the
            // closing zero.
            if (!commands.ok())
                return "triangle commands run past the file";
            if (count == 0)
                return pay(2) ? nullptr : kBeyondTheFile;
            bool fan = count < 0;
            // Widened first because -32768 has no positive counterpart in 16 bits.
            int32_t n = std::abs(int32_t(count));
            entries.resize(size_t(n));
            for (Entry& e : entries) {
                e = {commands.i16(), commands.i16(), commands.i16(), commands.i16()};
                if (e.Vertex < 0 || e.Vertex >= m.VertexCount || e.Normal < 0 || e.Normal >= m.NormalCount)
                    return "triangle command index outside the vertices or normals";
            }
            if (!commands.ok())
                return "triangle commands run past the file";
            if (!pay(commands.position() - walked))
                return kBeyondTheFile;
            // n entries give n - 2 triangles, and fewer than three give none. Five entries as a
            // fan give 0 1 2, 0 2 3, 0 3 4; as a strip 0 1 2, 3 2 1, 2 3 4. Odd strip triangles
            // are turned round so that all of them face the same way.
            for (int32_t k = 0; k + 2 < n; ++k) {
                int32_t a = fan ? 0 : (k % 2 == 0 ? k : k + 2);
                int32_t b = k + 1;
                int32_t c = fan ? k + 2 : (k % 2 == 0 ? k + 2 : k);
                for (int32_t index : {a, b, c})
                    out_.Corners.push_back(corner(entries[size_t(index)], m));
            }
            // Testing once per command is enough: a single one adds at most 3 x 32766 corners.
            if (out_.Corners.size() > kMaxCorners)
                return "too many triangles";
        }
    }

    std::span<const uint8_t> image_;
    ByteReader in_;
    MdlFileData& out_;
    uint64_t spent_ = 0; // bytes of mesh records and triangle commands walked so far
};

// On false, out may already hold some entries, which must not be used.
bool readTextureTable(std::span<const uint8_t> image, std::vector<MdlTextureInfo>& out) {
    ByteReader in(image);
    Table t = tableAt(in, 180);
    if (!in.ok() || !tableInside(t, 80, kMaxTextures, image.size()))
        return false;
    out.resize(size_t(t.Count));
    for (int32_t i = 0; i < t.Count; ++i) {
        MdlTextureInfo& tex = out[size_t(i)];
        uint64_t at = uint64_t(t.Offset) + 80 * uint64_t(i);
        in.seek(at);
        name(in, tex.Name);
        in.seek(at + 68);
        tex.Width = in.i32();
        tex.Height = in.i32();
        tex.PixelOffset = in.i32();
        // The sides are capped before they are multiplied, and the palette's 768 bytes must fit as
        // well: a 64 x 64 texture needs 4096 + 768 = 4864 bytes from PixelOffset.
        if (tex.Width < 1 || tex.Width > kMdlMaxTextureSide || tex.Height < 1 ||
            tex.Height > kMdlMaxTextureSide || tex.PixelOffset < 0 ||
            uint64_t(tex.PixelOffset) + uint64_t(tex.Width) * uint64_t(tex.Height) + 768 > image.size())
            return false;
    }
    return in.ok();
}

bool isStudio(std::span<const uint8_t> image) {
    return image.size() >= 4 && std::memcmp(image.data(), "IDST", 4) == 0;
}

} // namespace

MdlRefusal ReadMdlFile(std::span<const uint8_t> image, MdlFileData& out, std::string& detail) {
    out = MdlFileData{};
    if (!isStudio(image))
        return MdlRefusal::NotStudio;
    // Covers every fixed header position read below, the last being the body part table at 204.
    if (image.size() < 244) {
        detail = "header cut short";
        return MdlRefusal::Damaged;
    }
    ByteReader in(image);
    in.seek(204);
    // A studio file without body parts gets its own answer before any table is checked, so the
    // caller can tell it from a damaged one. detail is filled for Damaged only.
    if (in.i32() == 0)
        return MdlRefusal::NoGeometry;
    Reader reader(image, out);
    const char* fault = reader.bones();
    if (!fault)
        fault = reader.boneBoxes();
    if (!fault)
        fault = reader.sequences();
    if (!fault && !readTextureTable(image, out.Textures))
        fault = "texture table outside the file";
    if (!fault)
        fault = reader.geometry();
    if (fault) {
        detail = fault;
        return MdlRefusal::Damaged;
    }
    return MdlRefusal::None;
}

bool ReadMdlTextures(std::span<const uint8_t> image, std::vector<MdlTextureInfo>& out) {
    out.clear();
    return isStudio(image) && image.size() >= 244 && readTextureTable(image, out);
}

// The size test also keeps memcmp from reading past a short image.
bool IsMdlSequenceGroup(std::span<const uint8_t> image) {
    return image.size() >= 76 && std::memcmp(image.data(), "IDSQ", 4) == 0;
}

} // namespace qx
