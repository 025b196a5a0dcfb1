#pragma once

// Package files for the tests: WAD3 texture packages and PAK archives, written in memory.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace packagetest {

inline void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = char(v >> (8 * i));
}

struct WadEntry {
    std::string Name;
    uint8_t Type;
    std::string Data;
};

// A mip texture entry: header, four mip levels of index i % colours, then the palette.
inline std::string mipTexture(const std::string& name, uint32_t w, uint32_t h,
                              const std::vector<uint32_t>& palette) {
    std::string t(40, '\0');
    std::memcpy(t.data(), name.data(), std::min<size_t>(15, name.size()));
    put32(t, 16, w);
    put32(t, 20, h);
    const uint32_t sizes[4] = {w * h, w * h / 4, w * h / 16, w * h / 64};
    uint32_t at = 40;
    for (int level = 0; level < 4; ++level) {
        put32(t, 24 + 4 * level, at);
        at += sizes[level];
    }
    for (uint32_t i = 0; i < w * h; ++i)
        t += char(i % palette.size());
    t += std::string(sizes[1] + sizes[2] + sizes[3], '\0');
    t += char(palette.size() & 0xFF);
    t += char(palette.size() >> 8);
    for (uint32_t c : palette)
        t += std::string{char(c >> 16), char(c >> 8), char(c)};
    return t;
}

inline std::string wad(const std::vector<WadEntry>& entries) {
    std::string file(12, '\0');
    std::string directory;
    for (const WadEntry& e : entries) {
        std::string d(32, '\0');
        put32(d, 0, uint32_t(file.size()));
        put32(d, 4, uint32_t(e.Data.size()));
        put32(d, 8, uint32_t(e.Data.size()));
        d[12] = char(e.Type);
        std::memcpy(d.data() + 16, e.Name.data(), std::min<size_t>(16, e.Name.size()));
        directory += d;
        file += e.Data;
    }
    std::memcpy(file.data(), "WAD3", 4);
    put32(file, 4, uint32_t(entries.size()));
    put32(file, 8, uint32_t(file.size()));
    return file + directory;
}

// A WAD3 file of many names on one mip texture: a header of its own for each name, all
// pointing at the same texels (mip levels and palette stored once).
inline std::string wadSharingTexels(const std::vector<std::string>& names, uint32_t w, uint32_t h,
                                    const std::vector<uint32_t>& palette) {
    const std::string texels = mipTexture("", w, h, palette).substr(40);
    const uint32_t headers = 12, block = headers + 40 * uint32_t(names.size());
    const uint32_t sizes[4] = {w * h, w * h / 4, w * h / 16, w * h / 64};
    std::string file(block, '\0');
    std::string directory;
    for (size_t i = 0; i < names.size(); ++i) {
        const uint32_t at = headers + 40 * uint32_t(i);
        std::memcpy(file.data() + at, names[i].data(), std::min<size_t>(15, names[i].size()));
        put32(file, at + 16, w);
        put32(file, at + 20, h);
        uint32_t level = block - at;
        for (int l = 0; l < 4; ++l) {
            put32(file, at + 24 + 4 * size_t(l), level);
            level += sizes[l];
        }
        std::string d(32, '\0');
        put32(d, 0, at);
        put32(d, 4, block + uint32_t(texels.size()) - at);
        put32(d, 8, block + uint32_t(texels.size()) - at);
        d[12] = char(0x43);
        std::memcpy(d.data() + 16, names[i].data(), std::min<size_t>(16, names[i].size()));
        directory += d;
    }
    file += texels;
    std::memcpy(file.data(), "WAD3", 4);
    put32(file, 4, uint32_t(names.size()));
    put32(file, 8, uint32_t(file.size()));
    return file + directory;
}

// A PAK directory entry placed anywhere in the file: entries may share or overlap their bytes.
struct PakPlace {
    std::string Name;
    uint32_t Offset, Length;
};

// A PAK file of the data (from offset 12) and a directory of the given places.
inline std::string pakOver(const std::string& data, const std::vector<PakPlace>& places) {
    std::string file = std::string(12, '\0') + data;
    const size_t directory = file.size();
    for (const PakPlace& place : places) {
        std::string entry(64, '\0');
        std::memcpy(entry.data(), place.Name.data(), std::min<size_t>(56, place.Name.size()));
        put32(entry, 56, place.Offset);
        put32(entry, 60, place.Length);
        file += entry;
    }
    std::memcpy(file.data(), "PACK", 4);
    put32(file, 4, uint32_t(directory));
    put32(file, 8, uint32_t(places.size() * 64));
    return file;
}

// A PAK file: the data of every entry, then the directory.
inline std::string pak(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string file(12, '\0');
    std::vector<std::pair<uint32_t, uint32_t>> places;
    for (const auto& [name, data] : entries) {
        places.emplace_back(uint32_t(file.size()), uint32_t(data.size()));
        file += data;
    }
    const size_t directory = file.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string entry(64, '\0');
        std::memcpy(entry.data(), entries[i].first.data(),
                    std::min<size_t>(56, entries[i].first.size()));
        put32(entry, 56, places[i].first);
        put32(entry, 60, places[i].second);
        file += entry;
    }
    std::memcpy(file.data(), "PACK", 4);
    put32(file, 4, uint32_t(directory));
    put32(file, 8, uint32_t(entries.size() * 64));
    return file;
}

} // namespace packagetest
