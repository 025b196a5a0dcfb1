// The chunk file's model loader on arbitrary bytes.
#include "world/ChunkFile.h"

#include "device/QxDevice.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int quiet = DebugManager_Enable(0, 0); // no log file beside the run
    (void)quiet;
    char path[] = "/tmp/fuzz-chunk-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0)
        return 0;
    if (write(file, data, size) == ssize_t(size))
        qx::FreeChunkModelCounts(qx::LoadChunkModelCounts(path));
    close(file);
    unlink(path);
    return 0;
}
