#include "Text.h"

namespace torvane {

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (size_t i = 0; i < upper.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(upper[i]);
        if (c >= 'a' && c <= 'z') {
            upper[i] = static_cast<char>(c - 0x20);
        } else if (c == 0xC3 && i + 1 < upper.size()) {
            // U+00E0..U+00FE are C3 A0..C3 BE; their capitals lie 0x20 below (÷ has none).
            unsigned char next = static_cast<unsigned char>(upper[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7)
                upper[i + 1] = static_cast<char>(next - 0x20);
            ++i;
        }
    }
    return upper;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (size_t i = 0; i < lower.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(lower[i]);
        if (c >= 'A' && c <= 'Z') {
            lower[i] = static_cast<char>(c + 0x20);
        } else if (c == 0xC3 && i + 1 < lower.size()) {
            // U+00C0..U+00DE are C3 80..C3 9E; their small letters lie 0x20 above (× has none).
            unsigned char next = static_cast<unsigned char>(lower[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                lower[i + 1] = static_cast<char>(next + 0x20);
            ++i;
        }
    }
    return lower;
}

} // namespace torvane
