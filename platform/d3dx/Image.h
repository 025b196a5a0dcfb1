#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace d3dx {

// A decoded picture: 32-bit 0xAARRGGBB pixels, rows from the top.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;

    Image() = default;
    Image(uint32_t w, uint32_t h, uint32_t fill = 0)
        : width(w), height(h), pixels(size_t(w) * h, fill) {}
    bool empty() const { return pixels.empty(); }
    uint32_t& at(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// Largest side and pixel count (4096 x 4096) a reader accepts; anything bigger is refused
// as bad input.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 24;
bool imageSizeAllowed(uint64_t width, uint64_t height);

// File kinds, numbered as D3DXIMAGE_FILEFORMAT.
enum class ImageFileFormat : uint32_t { Bmp = 0, Jpg = 1, Tga = 2, Png = 3, Dds = 4 };

using Bytes = std::vector<uint8_t>;

// Readers: false (and an empty image) for anything malformed.
bool decodeBmp(std::span<const uint8_t> file, Image& out);
bool decodeDds(std::span<const uint8_t> file, Image& out);
bool decodeStb(std::span<const uint8_t> file, Image& out); // PNG, JPEG, TGA

// Picks the reader from the file's signature (TGA has none and is tried last).
bool decodeImage(std::span<const uint8_t> file, Image& out, ImageFileFormat* format = nullptr);
// Only the size and kind, without decoding the pixels where the format allows.
bool probeImage(std::span<const uint8_t> file, uint32_t& width, uint32_t& height,
                ImageFileFormat& format);

// Writers. BMP: 24-bit, or 32-bit with the alpha channel when withAlpha is set.
Bytes encodeBmp(const Image& image, bool withAlpha);
// DDS: uncompressed A8R8G8B8 with the given mip levels (largest first).
Bytes encodeDds(std::span<const Image> levels);
// DDS cube map: six faces in the order +X, -X, +Y, -Y, +Z, -Z, each with the same levels.
Bytes encodeDdsCube(std::span<const std::vector<Image>> faces);

bool readFileBytes(const std::string& path, Bytes& out);
bool writeFileBytes(const std::string& path, std::span<const uint8_t> bytes);

} // namespace d3dx
