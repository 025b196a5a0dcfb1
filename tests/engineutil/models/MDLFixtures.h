#pragma once

// Small studio model files the tests write: bones (by parent), hit boxes, one sequence, body
// parts that all name one model, whose meshes all walk the given triangle commands, and
// textures.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mdlfixtures {

struct Command {
    bool Fan;
    std::vector<int16_t> Vertices; // entries use vertex i, normal 0, s = 8 i, t = 4 i
};

struct MdlBuilder {
    std::vector<int32_t> Parents{-1};
    std::vector<int32_t> BoxBones;
    int32_t Frames = 10;
    int32_t SequenceGroups = 1;
    int32_t SequenceGroup = 0;
    int32_t VertexCount = 5;
    int32_t VertexBone = 0; // every vertex's bone
    std::vector<Command> Commands{{true, {0, 1, 2}}};
    std::vector<std::pair<int32_t, int32_t>> Textures; // width, height
    // Skins are index 0 everywhere over a palette whose entry 0 is red, or, when set, use every
    // index in runs of varying length (SkinIndex) over a palette spanning the colour cube
    // (SkinColour).
    bool PatternedSkins = false;
    int32_t BodyParts = 1;
    int32_t Meshes = 1;
    size_t Padding = 0; // zero bytes at the end

    // Where the header's tables went, for tests that break them.
    struct Layout {
        size_t Bones, BoneBoxes, Sequence, BodyPart, Model, Mesh, VertexBones, Commands, Textures;
    } At{};

    std::string Bytes() {
        std::string out(244, '\0');
        std::memcpy(&out[0], "IDST", 4);
        put(out, 4, 10);
        At.Bones = out.size();
        for (size_t b = 0; b < Parents.size(); ++b) {
            std::string bone(112, '\0');
            std::string name = "bone" + std::to_string(b);
            std::memcpy(&bone[0], name.data(), name.size());
            put(bone, 32, Parents[b]);
            float scale = 1;
            for (int k = 0; k < 6; ++k)
                std::memcpy(&bone[88 + 4 * k], &scale, 4);
            out += bone;
        }
        put(out, 140, int32_t(Parents.size()));
        put(out, 144, int32_t(At.Bones));
        At.BoneBoxes = out.size();
        for (int32_t bone : BoxBones) {
            std::string box(32, '\0');
            put(box, 0, bone);
            const float corners[6] = {-1, -1, -1, 1, 1, 1};
            std::memcpy(&box[8], corners, 24);
            out += box;
        }
        put(out, 156, int32_t(BoxBones.size()));
        put(out, 160, int32_t(At.BoneBoxes));
        At.Sequence = out.size();
        std::string sequence(176, '\0');
        std::memcpy(&sequence[0], "idle", 4);
        float fps = 10;
        std::memcpy(&sequence[32], &fps, 4);
        put(sequence, 56, Frames);
        put(sequence, 124, int32_t(At.Sequence + 176)); // the animation records follow
        put(sequence, 156, SequenceGroup);
        out += sequence;
        out += std::string(12 * Parents.size(), '\0'); // no value streams: default pose
        put(out, 164, 1);
        put(out, 168, int32_t(At.Sequence));
        put(out, 172, SequenceGroups);
        At.BodyPart = out.size();
        At.Model = At.BodyPart + 76 * size_t(BodyParts);
        for (int32_t p = 0; p < BodyParts; ++p) {
            std::string part(76, '\0');
            put(part, 64, 1);
            put(part, 72, int32_t(At.Model));
            out += part;
        }
        put(out, 204, BodyParts);
        put(out, 208, int32_t(At.BodyPart));
        out += std::string(112, '\0');
        At.Mesh = out.size();
        out += std::string(20 * size_t(Meshes), '\0');
        At.VertexBones = out.size();
        out += std::string(size_t(VertexCount), char(VertexBone));
        size_t vertices = out.size();
        for (int32_t v = 0; v < VertexCount; ++v) {
            const float p[3] = {float(v), float(v % 2), 0};
            out.append(reinterpret_cast<const char*>(p), 12);
        }
        size_t normals = out.size();
        const float n[3] = {0, 0, 1};
        out.append(reinterpret_cast<const char*>(n), 12);
        At.Commands = out.size();
        for (const Command& c : Commands) {
            int16_t count = int16_t(c.Fan ? -int(c.Vertices.size()) : int(c.Vertices.size()));
            out.append(reinterpret_cast<const char*>(&count), 2);
            for (int16_t v : c.Vertices) {
                const int16_t entry[4] = {v, 0, int16_t(8 * v), int16_t(4 * v)};
                out.append(reinterpret_cast<const char*>(entry), 8);
            }
        }
        out += std::string(2, '\0');
        const int32_t model[] = {Meshes, int32_t(At.Mesh), VertexCount, int32_t(At.VertexBones),
                                 int32_t(vertices), 1, 0, int32_t(normals)};
        for (size_t k = 0; k < 8; ++k)
            put(out, At.Model + 72 + 4 * k, model[k]);
        for (int32_t m = 0; m < Meshes; ++m)
            put(out, At.Mesh + 20 * size_t(m) + 4, int32_t(At.Commands));
        At.Textures = out.size();
        size_t pixels = At.Textures + 80 * Textures.size();
        for (const auto& [w, h] : Textures) {
            std::string record(80, '\0');
            std::memcpy(&record[0], "skin.bmp", 8);
            put(record, 68, w);
            put(record, 72, h);
            put(record, 76, int32_t(pixels));
            out += record;
            pixels += size_t(w) * size_t(h) + 768;
        }
        for (const auto& [w, h] : Textures) {
            std::string pixels(size_t(w) * size_t(h), '\0'), palette(768, '\0');
            palette[0] = char(255); // entry 0 red
            for (size_t i = 0; PatternedSkins && i < pixels.size(); ++i)
                pixels[i] = char(SkinIndex(i, w));
            for (int c = 0; PatternedSkins && c < 256; ++c)
                for (int k = 0; k < 3; ++k)
                    palette[size_t(3 * c + k)] = char(SkinColour(c, k));
            out += pixels + palette;
        }
        put(out, 180, int32_t(Textures.size()));
        put(out, 184, int32_t(At.Textures));
        return out + std::string(Padding, '\0');
    }

    static uint8_t SkinIndex(size_t pixel, int32_t width) {
        return uint8_t((pixel * 7 / 5 + pixel / size_t(width) * 3) & 0xFF);
    }
    // Channel 0 red, 1 green, 2 blue of palette entry c.
    static uint8_t SkinColour(int c, int channel) {
        const int values[3] = {c, c * 37, 255 - c};
        return uint8_t(values[channel] & 0xFF);
    }

    static void put(std::string& bytes, size_t offset, int32_t value) {
        std::memcpy(&bytes[offset], &value, 4);
    }
};

} // namespace mdlfixtures
