// A PAK package of arbitrary bytes: opened, one entry extracted, closed.
#include "world/PakArchives.h"

#include "device/QxDevice.h"

#include "ScratchFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int quiet = DebugManager_Enable(0, 0); // no log file beside the run
    (void)quiet;
    const std::string package = fuzz::WriteScratchInput(data, size);
    if (package.empty())
        return 0;
    Archive_OpenPak(package.c_str());
    const std::string out = (fuzz::ScratchFolder() / "extracted").string();
    char name[] = "a";
    Archive_ExtractFileTo(name, out.c_str(), 1);
    Archive_RemoveTempFiles();
    Archive_CloseAll();
    return 0;
}
