/*
 * Converts text between the program's UTF-8 and the one-byte Windows-1252 of the game link.
 * Outgoing text is decoded by nextCode into code points, which toByte turns into single bytes;
 * incoming bytes take the reverse way through appendUtf8. Both directions share the High table for
 * 0x80-0x9F, the range where the code page departs from Latin-1. Neither direction fails: what
 * cannot be converted becomes "?".
 */
#include "Windows1252.h"

#include "FieldFile.h"

#include <array>
#include <cstdint>

namespace torvane {

namespace {

// Code points of the bytes 0x80-0x9F; 0 where the code page has none.
constexpr std::array<char32_t, 32> High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ASCII and 0xA0-0xFF have the same number in both sets. The rest is searched in High, whose index
// plus 0x80 is the byte: U+20AC stands at index 0 and gives 0x80.
char toByte(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<char>(code);
    for (size_t i = 0; i < High.size(); ++i)
        if (High[i] != 0 && High[i] == code)
            return static_cast<char>(0x80 + i);
    return '?';
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Decodes one UTF-8 sequence at pos; a malformed one counts as one bad byte.
char32_t nextCode(std::string_view text, size_t& pos, bool& bad) {
    const auto lead = static_cast<uint8_t>(text[pos]);
    bad = false;
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    // A sequence cut off by the end of the text is bad too. Only one byte is skipped, so the bytes
    // after it are tried afresh: a lone E2 82 yields two "?".
    if (length == 0 || pos + length > text.size()) {
        bad = true;
        ++pos;
        return 0;
    }
    // The mask strips the length bits from the lead byte. For "ä" (C3 A4) it leaves 3, and the
    // loop makes (3 << 6) | 0x24 = 0xE4.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            bad = true;
            ++pos;
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length; lower values are overlong
    // forms and are rejected, as are surrogates.
    constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        bad = true;
        ++pos;
        return 0;
    }
    pos += length;
    return code;
}

} // namespace

std::string ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        bool bad = false;
        char32_t code = nextCode(utf8, pos, bad);
        out += bad ? '?' : toByte(code);
    }
    return out;
}

std::string FromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x80 && byte < 0xA0) {
            const char32_t code = High[byte - 0x80];
            appendUtf8(out, code != 0 ? code : U'?');
        } else {
            appendUtf8(out, byte);
        }
    }
    return out;
}

std::string WireName(std::string_view utf8) {
    // The cut comes after the conversion, when each character is one byte, so it cannot split one.
    std::string wire = ToWindows1252(fieldSafe(utf8));
    if (wire.size() > MaxWireNameBytes)
        wire.resize(MaxWireNameBytes);
    return wire;
}

} // namespace torvane
