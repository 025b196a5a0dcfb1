// Arbitrary bytes as a text map and, at once, as the only material text beside it (no
// device: the textures fail, the reading is what is fuzzed).
#include "world/TextMaps.h"

#include "device/QxDevice.h"
#include "resources/Textures.h"

#include "ScratchFiles.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int quiet = DebugManager_Enable(0, 0); // no log file beside the run
    (void)quiet;
    const std::filesystem::path& folder = fuzz::ScratchFolder();
    if (folder.empty())
        return 0;
    std::error_code ignored;
    std::filesystem::create_directories(folder / "materials", ignored);
    for (const char* name : {"area.proc", "materials/fuzz.mtr"})
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    D3_Load((folder / "area.proc").c_str(), (folder.string() + "/").c_str());
    qx::ReleaseTextMaps();
    TextureFactory_UnloadAll();
    return 0;
}
