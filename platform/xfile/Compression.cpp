// MSZIP-compressed .x files: after the 16-byte header a 32-bit total size (header included),
// then blocks of (uncompressed size, compressed size, "CK", raw deflate). Each block may refer
// back into the previous block's output, so that output is the next block's dictionary.
#include "XFile.h"

#include "ByteReader.h"

#include <zlib.h>

#include <cstring>

namespace xfile {
namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kMaxBlock = 32768;

bool refuse(std::string* error, const char* why) {
    if (error)
        *error = why;
    return false;
}

// Inflates one raw-deflate block into exactly `expected` bytes appended to `out`.
bool inflateBlock(std::span<const uint8_t> block, size_t expected, std::vector<uint8_t>& out,
                  size_t dictionaryStart) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    bool ok = true;
    if (dictionaryStart < out.size()) {
        size_t length = std::min(out.size() - dictionaryStart, kMaxBlock);
        ok = inflateSetDictionary(&stream, out.data() + out.size() - length, uInt(length)) == Z_OK;
    }
    size_t start = out.size();
    out.resize(start + expected + 1); // one spare byte shows a block that inflates too long
    stream.next_in = const_cast<Bytef*>(block.data());
    stream.avail_in = uInt(block.size());
    stream.next_out = out.data() + start;
    stream.avail_out = uInt(expected + 1);
    int result = ok ? inflate(&stream, Z_FINISH) : Z_DATA_ERROR;
    size_t produced = expected + 1 - stream.avail_out;
    inflateEnd(&stream);
    out.resize(start + std::min(produced, expected));
    return ok && result == Z_STREAM_END && produced == expected;
}

} // namespace

bool Decompress(std::span<const uint8_t> image, std::vector<uint8_t>& out, std::string* error) {
    if (image.size() < kHeaderSize + 4)
        return refuse(error, "compressed file too short");
    d3dx::ByteReader reader(image);
    reader.skip(kHeaderSize);
    uint32_t total = reader.u32();
    if (total < kHeaderSize)
        return refuse(error, "compressed file declares no data");
    // Deflate cannot expand more than about 1032 to 1; a larger claim is a lie.
    if (uint64_t(total) > uint64_t(image.size()) * kMaxInflation + kHeaderSize)
        return refuse(error, "compressed file declares an impossible size");
    out.assign(image.begin(), image.begin() + kHeaderSize);
    out.reserve(size_t(total) + 1); // with the spare byte each block inflates into
    size_t previousBlock = out.size();
    while (out.size() < total) {
        uint16_t uncompressed = reader.u16();
        uint16_t compressed = reader.u16();
        if (!reader.ok() || uncompressed == 0 || uncompressed > kMaxBlock || compressed < 2)
            return refuse(error, "compressed block header malformed");
        auto block = reader.bytes(compressed);
        if (!reader.ok() || block[0] != 'C' || block[1] != 'K')
            return refuse(error, "compressed block malformed");
        if (out.size() + uncompressed > total)
            return refuse(error, "compressed blocks exceed the declared size");
        size_t blockStart = out.size();
        if (!inflateBlock(block.subspan(2), uncompressed, out, previousBlock))
            return refuse(error, "compressed block does not inflate to its declared size");
        previousBlock = blockStart;
    }
    return true;
}

} // namespace xfile
