// A PAK package of arbitrary bytes: opened, one entry extracted, closed.
#include "world/PakArchives.h"

#include "device/QxDevice.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int quiet = DebugManager_Enable(0, 0); // no log file beside the run
    (void)quiet;
    char package[] = "/tmp/fuzz-pak-XXXXXX";
    const int file = mkstemp(package);
    if (file < 0)
        return 0;
    if (write(file, data, size) == ssize_t(size)) {
        Archive_OpenPak(package);
        const std::string out = std::string(package) + ".out";
        char name[] = "a";
        Archive_ExtractFileTo(name, out.c_str(), 1);
        Archive_RemoveTempFiles();
        Archive_CloseAll();
    }
    close(file);
    unlink(package);
    return 0;
}
