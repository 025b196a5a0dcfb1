#pragma once

// The game link carries 8-bit Windows-1252 text; the program's strings are UTF-8.

#include <string>
#include <string_view>

namespace torvane {

// A character without a Windows-1252 form, and a byte that is not UTF-8, become "?".
std::string ToWindows1252(std::string_view utf8);
// The five bytes that Windows-1252 leaves undefined become "?".
std::string FromWindows1252(std::string_view bytes);

// A name as it goes on the wire: quotes and line breaks replaced, Windows-1252,
// at most 99 bytes (the lobby's two-digit length fields hold no more).
std::string WireName(std::string_view utf8);
constexpr size_t MaxWireNameBytes = 99;

} // namespace torvane
