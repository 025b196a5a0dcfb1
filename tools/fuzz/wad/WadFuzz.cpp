// A WAD3 package of arbitrary bytes: opened and its texture "T" read (no device: the upload
// fails, the reading is what is fuzzed).
#include "world/WadPackages.h"

#include "device/QxDevice.h"
#include "resources/Textures.h"

#include "ScratchFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int quiet = DebugManager_Enable(0, 0); // no log file beside the run
    (void)quiet;
    const std::string path = fuzz::WriteScratchInput(data, size);
    if (path.empty())
        return 0;
    WAD_Load(path.c_str());
    WAD_LoadTextureFromWAD("T", D3DFMT_A8R8G8B8);
    WAD_CloseAll();
    TextureFactory_UnloadAll();
    return 0;
}
