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

} // namespace torvane
