#include "ModelFile.h"

#include "device/Paths.h"

#include <cstdio>
#include <cstdlib>

namespace qx {

bool ReadModelFile(const char* path, ModelFileImage& image) {
    image = {};
    if (!path)
        return false;
    std::FILE* file = std::fopen(ResolvePath(path).c_str(), "rb");
    if (!file)
        return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    bool ok = size >= 0 && size_t(size) <= kMaxModelFileSize;
    uint8_t* data = ok ? static_cast<uint8_t*>(std::malloc(size_t(size) + 1)) : nullptr;
    ok = data && std::fread(data, 1, size_t(size), file) == size_t(size);
    std::fclose(file);
    if (!ok) {
        std::free(data);
        return false;
    }
    image = {data, size_t(size)};
    return true;
}

} // namespace qx
