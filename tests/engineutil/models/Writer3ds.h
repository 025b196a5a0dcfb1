/*
 * Builds a file from the inside out as byte strings: numbers are copied in the host's byte order,
 * chunk puts a header before a finished body, and the larger builders join such chunks. A caller
 * concatenates the results of materialChunk and objectChunk and hands them to file3ds, which adds
 * the outer chunks. Nothing is patched afterwards, so a body must be complete before it is
 * wrapped.
 */
#pragma once

// Writes small .3ds files for the import's tests and benchmarks: objects with their points,
// texture coordinates, local matrix, faces and material groups, and materials.
#include <cstdint>
#include <string>
#include <vector>

namespace test3ds {

using Bytes = std::string;

inline Bytes u16(uint16_t v) {
    return Bytes(reinterpret_cast<const char*>(&v), 2);
}

inline Bytes u32(uint32_t v) {
    return Bytes(reinterpret_cast<const char*>(&v), 4);
}

inline Bytes f32(float v) {
    return Bytes(reinterpret_cast<const char*>(&v), 4);
}

// The length counts its own six header bytes, so an empty body gives 6 and a two-byte body gives
// 8.
inline Bytes chunk(uint16_t id, const Bytes& body) {
    return u16(id) + u32(uint32_t(6 + body.size())) + body;
}

// The terminator is added as a counted byte, because a "\0" literal would append nothing.
inline Bytes name(const std::string& text) {
    return text + Bytes(1, '\0');
}

struct Group {
    std::string Material;
    std::vector<uint16_t> Faces;
};

struct Object {
    std::string Name = "box";
    std::vector<float> Points;             // x, y, z per vertex
    std::vector<float> TexCoords;          // u, v per vertex; none when empty
    std::vector<uint16_t> Faces;           // three corners per face
    std::vector<Group> Groups;
    std::vector<float> Matrix;             // twelve values, or none
};

inline Bytes objectChunk(const Object& o) {
    Bytes points = u16(uint16_t(o.Points.size() / 3));
    for (float v : o.Points)
        points += f32(v);
    Bytes tri = chunk(0x4110, points);
    if (!o.TexCoords.empty()) {
        Bytes uv = u16(uint16_t(o.TexCoords.size() / 2));
        for (float v : o.TexCoords)
            uv += f32(v);
        tri += chunk(0x4140, uv);
    }
    if (!o.Matrix.empty()) {
        Bytes m;
        for (float v : o.Matrix)
            m += f32(v);
        tri += chunk(0x4160, m);
    }
    Bytes faces = u16(uint16_t(o.Faces.size() / 3));
    // Faces must hold whole triples. Each face takes four words, the last always 7.
    for (size_t i = 0; i < o.Faces.size(); i += 3)
        faces += u16(o.Faces[i]) + u16(o.Faces[i + 1]) + u16(o.Faces[i + 2]) + u16(7);
    // Groups go inside the face chunk after the face records, so its length covers them too.
    for (const Group& g : o.Groups) {
        Bytes body = name(g.Material) + u16(uint16_t(g.Faces.size()));
        for (uint16_t f : g.Faces)
            body += u16(f);
        faces += chunk(0x4130, body);
    }
    tri += chunk(0x4120, faces);
    return chunk(0x4000, name(o.Name) + chunk(0x4100, tri));
}

// The cast keeps the bits of a negative value: -1 is written as FF FF.
inline Bytes percent(uint16_t id, int16_t value) {
    return chunk(id, chunk(0x0030, u16(uint16_t(value))));
}

inline Bytes colour(uint16_t id, float r, float g, float b) {
    return chunk(id, chunk(0x0010, f32(r) + f32(g) + f32(b)));
}

inline Bytes materialChunk(const std::string& materialName, int16_t transparency = 0, const std::string& texture = "") {
    Bytes body = chunk(0xA000, name(materialName)) + colour(0xA010, 0.1f, 0.2f, 0.3f) +
                 colour(0xA020, 0.4f, 0.5f, 0.6f) + colour(0xA030, 0.7f, 0.8f, 0.9f) +
                 percent(0xA041, 40) + percent(0xA050, transparency) + percent(0xA084, 25);
    if (!texture.empty())
        body += chunk(0xA200, chunk(0xA300, name(texture)));
    return chunk(0xAFFF, body);
}

inline Bytes file3ds(const Bytes& editorParts) {
    return chunk(0x4D4D, chunk(0x0002, u32(3)) + chunk(0x3D3D, editorParts));
}

} // namespace test3ds
