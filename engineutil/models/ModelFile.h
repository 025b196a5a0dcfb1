#pragma once

// Whole model files read into one owned block, as the actor loaders keep them.
#include <cstddef>
#include <cstdint>

namespace qx {

// Capped so a name that leads to a huge file cannot take the memory.
constexpr size_t kMaxModelFileSize = size_t(256) << 20;

struct ModelFileImage {
    uint8_t* Data = nullptr; // malloc'd, owned by the caller once read
    size_t Size = 0;
};

// Reads the file (Windows-style and wrongly cased names resolved) in one call. False when it
// cannot be opened or read, or is larger than the cap; nothing is then allocated.
bool ReadModelFile(const char* path, ModelFileImage& image);

} // namespace qx
