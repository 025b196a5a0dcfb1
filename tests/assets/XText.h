#pragma once

// A small reader for the text .x files the media generator writes, for the tests:
// positions, triangles, texture coordinates and materials of the one mesh.

#include "D3DXMath.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace torvane::test {

struct XMaterial {
    float diffuse[4];
    float emissive[3];
    std::string texture;
};

struct XModel {
    std::vector<D3DXVECTOR3> positions;
    std::vector<D3DXVECTOR2> uvs;
    std::vector<std::array<int, 3>> faces;
    std::vector<int> faceMaterials;
    std::vector<XMaterial> materials;
};

inline std::vector<std::string> xTokens(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    auto flush = [&] {
        if (!current.empty())
            out.push_back(current);
        current.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            flush();
            const size_t end = text.find('"', i + 1);
            out.push_back(text.substr(i, end - i + 1));
            i = end;
        } else if (c == '{' || c == '}') {
            flush();
            out.push_back(std::string(1, c));
        } else if (c == ';' || c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return out;
}

inline std::optional<XModel> readX(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string text = buffer.str();
    if (text.rfind("xof 0303txt 0032", 0) != 0)
        return std::nullopt;
    const std::vector<std::string> t = xTokens(text.substr(16));
    XModel model;
    size_t i = 0;
    auto find = [&](const std::string& name) {
        while (i + 1 < t.size() && !(t[i] == name && t[i + 1] == "{"))
            ++i;
        i += 2;
        return i < t.size();
    };
    auto integer = [&] { return std::stoi(t.at(i++)); };
    auto real = [&] { return std::stof(t.at(i++)); };
    try {
        if (!find("Mesh"))
            return std::nullopt;
        const int vertexCount = integer();
        for (int v = 0; v < vertexCount; ++v) {
            const float x = real(), y = real(), z = real();
            model.positions.push_back({x, y, z});
        }
        const int faceCount = integer();
        for (int f = 0; f < faceCount; ++f) {
            if (integer() != 3)
                return std::nullopt;
            const int a = integer(), b = integer(), c = integer();
            if (std::max({a, b, c}) >= vertexCount || std::min({a, b, c}) < 0)
                return std::nullopt;
            model.faces.push_back({a, b, c});
        }
        if (!find("MeshTextureCoords") || integer() != vertexCount)
            return std::nullopt;
        for (int v = 0; v < vertexCount; ++v) {
            const float u = real(), w = real();
            model.uvs.push_back({u, w});
        }
        if (!find("MeshMaterialList"))
            return std::nullopt;
        const int materialCount = integer();
        if (integer() != faceCount)
            return std::nullopt;
        for (int f = 0; f < faceCount; ++f) {
            model.faceMaterials.push_back(integer());
            if (model.faceMaterials.back() < 0 || model.faceMaterials.back() >= materialCount)
                return std::nullopt;
        }
        for (int m = 0; m < materialCount; ++m) {
            if (!find("Material"))
                return std::nullopt;
            XMaterial material{};
            for (float& d : material.diffuse)
                d = real();
            real();                 // power
            real(), real(), real(); // specular
            for (float& e : material.emissive)
                e = real();
            if (t.at(i) == "TextureFilename") {
                i += 2;
                material.texture = t.at(i).substr(1, t.at(i).size() - 2);
                i += 2;
            }
            model.materials.push_back(material);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return model;
}

} // namespace torvane::test
