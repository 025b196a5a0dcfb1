// A compiled script of arbitrary bytes: checked and, when sound, run with a step budget
// (no device: the window commands find none).
#include "world/ScriptRunner.h"

#include "device/QxDevice.h"

#include "ScratchFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int quiet = DebugManager_Enable(0, 0); // no log file beside the run
    (void)quiet;
    // Opening a window is left out: it would make a device per input.
    for (size_t at = 24; at + 4 <= size; at += 4) {
        int32_t word;
        std::memcpy(&word, data + at, 4);
        if (word == 10)
            return 0;
    }
    qx::SetScriptStepBudget(10000);
    const std::string path = fuzz::WriteScratchInput(data, size);
    if (!path.empty())
        LoadScript(path.c_str());
    return 0;
}
