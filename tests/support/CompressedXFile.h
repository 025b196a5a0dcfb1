#pragma once

// .x files stored compressed, as tests write them: the text body after the header in MSZIP
// blocks of at most 32 KB, each deflated with the block before it as its dictionary.
#include <string>

namespace torvane::test {

// The compressed form of a .x file given whole, header and all: "tzip" for a text file, "bzip"
// for a binary one.
std::string CompressedXFile(const std::string& text);

} // namespace torvane::test
