// savegame.trv as any bytes: the reader refuses or accepts, and what it accepts
// writes back to a file it reads the same.
#include "SaveGame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace torvane;
    auto save = ReadSaveGameText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (save) {
        auto again = ReadSaveGameText(WriteSaveGameText(*save));
        if (!again || !(*again == *save))
            std::abort();
    }
    return 0;
}
