// Arbitrary bytes as a text map and, at once, as the only material text beside it (no
// device: the textures fail, the reading is what is fuzzed).
#include "world/TextMaps.h"

#include "device/QxDevice.h"
#include "resources/Textures.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int quiet = DebugManager_Enable(0, 0); // no log file beside the run
    (void)quiet;
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/fuzz-textmap-XXXXXX";
        const char* made = mkdtemp(pattern);
        std::filesystem::create_directories(std::filesystem::path(made ? made : "/tmp") / "materials");
        return std::filesystem::path(made ? made : "/tmp");
    }();
    for (const char* name : {"area.proc", "materials/fuzz.mtr"})
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    D3_Load((folder / "area.proc").c_str(), (folder.string() + "/").c_str());
    qx::ReleaseTextMaps();
    TextureFactory_UnloadAll();
    return 0;
}
