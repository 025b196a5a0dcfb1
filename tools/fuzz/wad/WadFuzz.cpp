// A WAD3 package of arbitrary bytes: opened and its texture "T" read (no device: the upload
// fails, the reading is what is fuzzed).
#include "world/WadPackages.h"

#include "device/QxDevice.h"
#include "resources/Textures.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int quiet = DebugManager_Enable(0, 0); // no log file beside the run
    (void)quiet;
    char path[] = "/tmp/fuzz-wad-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0)
        return 0;
    if (write(file, data, size) == ssize_t(size)) {
        WAD_Load(path);
        WAD_LoadTextureFromWAD("T", D3DFMT_A8R8G8B8);
        WAD_CloseAll();
        TextureFactory_UnloadAll();
    }
    close(file);
    unlink(path);
    return 0;
}
