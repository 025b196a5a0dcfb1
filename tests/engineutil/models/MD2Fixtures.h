#pragma once

// Small MD2 files the tests write: frames with the given names, each a copy of the same
// vertices moved by the frame's number along x, and triangles over them.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace md2fixtures {

struct Md2Builder {
    int32_t SkinWidth = 64, SkinHeight = 64;
    std::vector<std::string> FrameNames{"stand01"};
    // Per vertex x, y, z as bytes (scale 1, translate -128 + frame number on x).
    std::vector<std::array<uint8_t, 3>> Vertices{{128, 128, 128}, {160, 128, 128}, {128, 160, 128}};
    std::vector<std::array<int16_t, 6>> Triangles{{0, 1, 2, 0, 1, 2}};
    int32_t TexCoordCount = 3;
    std::string Skin;
    std::string NameBytes16; // when set, frame 0's 16 name bytes exactly (need not end in zero)

    std::string Bytes() const {
        const int32_t frameSize = 40 + 4 * int32_t(Vertices.size());
        const int32_t skins = Skin.empty() ? 0 : 1;
        const int32_t skinOffset = 68, texOffset = skinOffset + 64 * skins;
        const int32_t triOffset = texOffset + 4 * TexCoordCount;
        const int32_t frameOffset = triOffset + 12 * int32_t(Triangles.size());
        const int32_t end = frameOffset + frameSize * int32_t(FrameNames.size());
        std::string out;
        auto i32 = [&](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        auto i16 = [&](int16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
        auto f32 = [&](float v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        out = "IDP2";
        for (int32_t v : {8, SkinWidth, SkinHeight, frameSize, skins, int32_t(Vertices.size()),
                          TexCoordCount, int32_t(Triangles.size()), 0, int32_t(FrameNames.size()),
                          skinOffset, texOffset, triOffset, frameOffset, end, end})
            i32(v);
        if (skins) {
            std::string name = Skin;
            name.resize(64, '\0');
            out += name;
        }
        for (int32_t i = 0; i < TexCoordCount; ++i) {
            i16(int16_t(i * 16));
            i16(int16_t(i * 8));
        }
        for (const auto& t : Triangles)
            for (int16_t v : t)
                i16(v);
        for (size_t f = 0; f < FrameNames.size(); ++f) {
            f32(1), f32(1), f32(1);
            f32(-128.0f + float(f)), f32(-128), f32(-128);
            std::string name = f == 0 && !NameBytes16.empty() ? NameBytes16 : FrameNames[f];
            name.resize(16, '\0');
            out += name;
            for (const auto& v : Vertices)
                out += std::string{char(v[0]), char(v[1]), char(v[2]), 0};
        }
        return out;
    }
};

inline void PutI32(std::string& bytes, size_t offset, int32_t value) {
    std::memcpy(&bytes[offset], &value, 4);
}

// Header field offsets.
enum : size_t {
    kSkinWidth = 8, kSkinHeight = 12, kFrameSize = 16, kSkinCount = 20, kVertexCount = 24,
    kTexCoordCount = 28, kTriangleCount = 32, kFrameCount = 40, kSkinOffset = 44,
    kTexOffset = 48, kTriOffset = 52, kFrameOffset = 56
};

} // namespace md2fixtures
