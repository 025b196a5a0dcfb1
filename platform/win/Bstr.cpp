/*
 * Builds and frees UTF-16 strings that carry their byte length in front. The other allocators end
 * in SysAllocStringLen, which returns a pointer to the characters, four bytes into the block.
 * SysFreeString and SysStringLen step back those four bytes, so they may be given only null or a
 * pointer made here.
 */
#include "Bstr.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Windows-1252 0x80..0x9F; the other bytes are their own code points. Undefined bytes map to
// themselves, as Windows converts them.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
    // Keeps the byte count within the 32-bit prefix: 2^28 characters take 2^29 bytes.
    if (length > (1u << 28))
        return nullptr;
    // The zeroed block supplies the terminator, and the whole text when text is null. Three
    // characters need 4 + 4 x 2 = 12 bytes, with 6 in the prefix.
    auto* block = static_cast<uint8_t*>(std::calloc(1, 4 + (size_t(length) + 1) * sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    uint32_t bytes = length * uint32_t(sizeof(OLECHAR));
    std::memcpy(block, &bytes, 4);
    BSTR chars = reinterpret_cast<BSTR>(block + 4);
    if (text)
        std::memcpy(chars, text, length * sizeof(OLECHAR));
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text)
        return nullptr;
    uint32_t length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(reinterpret_cast<uint8_t*>(text) - 4);
}

uint32_t SysStringLen(BSTR text) {
    if (!text)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<uint8_t*>(text) - 4, 4);
    return bytes / uint32_t(sizeof(OLECHAR));
}
}

BSTR sysAllocStringFromAnsi(const char* text) {
    if (!text)
        return nullptr;
    std::u16string wide;
    for (const char* c = text; *c; ++c) {
        // Unsigned, since a negative char would fail the range test and widen wrongly.
        auto byte = uint8_t(*c);
        wide.push_back(byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte));
    }
    return SysAllocStringLen(wide.data(), uint32_t(wide.size()));
}
