#include "CompressedXFile.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace torvane::test {
namespace {

constexpr size_t kHeader = 16;
constexpr size_t kBlock = 32768;

void put16(std::string& out, size_t value) {
    out += char(value & 0xFF);
    out += char(value >> 8 & 0xFF);
}

// One block as raw deflate, its predecessor as the dictionary.
std::string deflateBlock(const std::string& block, const std::string& dictionary) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    if (!dictionary.empty())
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                             uInt(dictionary.size()));
    std::vector<Bytef> out(deflateBound(&stream, uLong(block.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    stream.avail_in = uInt(block.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return std::string(out.begin(), out.begin() + ptrdiff_t(stream.total_out));
}

} // namespace

std::string CompressedXFile(const std::string& text) {
    const bool binary = text.compare(8, 4, "bin ") == 0;
    std::string out = text.substr(0, 8) + (binary ? "bzip" : "tzip") + text.substr(12, 4);
    const uint32_t total = uint32_t(text.size());
    out.append(reinterpret_cast<const char*>(&total), 4);
    std::string previous;
    for (size_t at = kHeader; at < text.size(); at += kBlock) {
        const std::string block = text.substr(at, kBlock);
        const std::string deflated = deflateBlock(block, previous);
        put16(out, block.size());
        put16(out, deflated.size() + 2);
        out += "CK" + deflated;
        previous = block;
    }
    return out;
}

} // namespace torvane::test
