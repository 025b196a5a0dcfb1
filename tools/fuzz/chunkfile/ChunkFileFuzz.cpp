// The chunk file's model loader on arbitrary bytes.
#include "world/ChunkFile.h"

#include "device/QxDevice.h"

#include "ScratchFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int quiet = DebugManager_Enable(0, 0); // no log file beside the run
    (void)quiet;
    const std::string path = fuzz::WriteScratchInput(data, size);
    if (!path.empty())
        qx::FreeChunkModelCounts(qx::LoadChunkModelCounts(path.c_str()));
    return 0;
}
