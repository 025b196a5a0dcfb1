// Choosing a picture reader by signature; PNG, JPEG and TGA go through stb_image after
// their size has been checked, so a huge header cannot make it allocate without bound.
#include "ByteReader.h"
#include "Image.h"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

namespace d3dx {
namespace {

// The length is tested first because std::equal would otherwise read past the end of a file
// shorter than the signature.
bool startsWith(std::span<const uint8_t> file, std::initializer_list<uint8_t> magic) {
    return file.size() >= magic.size() && std::equal(magic.begin(), magic.end(), file.begin());
}

// TGA has no signature: accept only the colour-map and image types TGA defines.
bool looksLikeTga(std::span<const uint8_t> file) {
    // A TGA header takes 18 bytes, so a shorter file is refused before bytes 1, 2 and 16 are read.
    if (file.size() < 18)
        return false;
    uint8_t mapType = file[1], imageType = file[2], bits = file[16];
    bool typeOk = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                  imageType == 10 || imageType == 11;
    return mapType <= 1 && typeOk &&
           (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32);
}

bool stbKind(std::span<const uint8_t> file, ImageFileFormat& format) {
    // The TGA test goes last: it rests on a few plausible header bytes, so a real signature must
    // win over it.
    if (startsWith(file, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        format = ImageFileFormat::Png;
    else if (startsWith(file, {0xFF, 0xD8, 0xFF}))
        format = ImageFileFormat::Jpg;
    else if (looksLikeTga(file))
        format = ImageFileFormat::Tga;
    else
        return false;
    return true;
}

bool stbSize(std::span<const uint8_t> file, uint32_t& width, uint32_t& height) {
    // stb_image takes the length as an int; a larger size would not survive the casts here and in
    // decodeStb.
    if (file.size() > size_t(INT_MAX))
        return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(file.data(), int(file.size()), &w, &h, &channels))
        return false;
    // The sign is checked before the casts, since a negative int would turn into a huge unsigned
    // side.
    if (w <= 0 || h <= 0 || !imageSizeAllowed(uint32_t(w), uint32_t(h)))
        return false;
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
}

} // namespace

bool imageSizeAllowed(uint64_t width, uint64_t height) {
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the pixel
    // limit.
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

bool decodeStb(std::span<const uint8_t> file, Image& out) {
    // Cleared first, so each failing return below leaves the caller an empty image.
    out = Image();
    ImageFileFormat kind;
    uint32_t width, height;
    if (!stbKind(file, kind) || !stbSize(file, width, height))
        return false;
    int w = 0, h = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 4);
    if (!rgba)
        return false;
    // The loop below reads as many pixels as the size that was checked, so a decoded size that
    // differs from it must not get that far.
    if (uint32_t(w) != width || uint32_t(h) != height) {
        stbi_image_free(rgba);
        return false;
    }
    Image image(width, height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const stbi_uc* p = rgba + i * 4;
        // stb_image was asked for 4 channels and gives bytes in the order R, G, B, A; bytes 10,
        // 20, 30, FF (hex) become 0xFF102030.
        image.pixels[i] = uint32_t(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
    }
    stbi_image_free(rgba);
    out = std::move(image);
    return true;
}

bool decodeImage(std::span<const uint8_t> file, Image& out, ImageFileFormat* format) {
    ImageFileFormat kind;
    bool ok;
    if (startsWith(file, {'B', 'M'})) {
        kind = ImageFileFormat::Bmp;
        ok = decodeBmp(file, out);
    } else if (startsWith(file, {'D', 'D', 'S', ' '})) {
        kind = ImageFileFormat::Dds;
        ok = decodeDds(file, out);
    } else if (stbKind(file, kind)) {
        ok = decodeStb(file, out);
    } else {
        out = Image();
        return false;
    }
    // The format is optional and is written only after a successful decode.
    if (ok && format)
        *format = kind;
    return ok;
}

bool probeImage(std::span<const uint8_t> file, uint32_t& width, uint32_t& height,
                ImageFileFormat& format) {
    // PNG, JPEG and TGA get their size from stb_image's header query, without decoding pixels. The
    // format may already be set when this returns false.
    if (stbKind(file, format) && !startsWith(file, {'B', 'M'}))
        return stbSize(file, width, height);
    // BMP and DDS are decoded in full just to learn their size.
    Image image;
    if (!decodeImage(file, image, &format))
        return false;
    width = image.width;
    height = image.height;
    return true;
}

bool readFileBytes(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    // The stream was opened at its end, so the position is the file size; it must be rewound
    // before reading.
    std::streamoff size = in.tellg();
    if (size < 0 || !in.seekg(0))
        return false;
    out.resize(size_t(size));
    in.read(reinterpret_cast<char*>(out.data()), size);
    // A short read keeps the bytes that arrived and still counts as success, because reaching the
    // end does not set the bad bit.
    out.resize(size_t(in.gcount()));
    return !in.bad();
}

bool writeFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace d3dx
