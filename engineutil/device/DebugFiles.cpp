#include "DebugFiles.h"

#include "Log.h"
#include "Paths.h"

namespace qx {
namespace {

bool debugCopies = false;

} // namespace

std::string DebugFilePath(const std::string& fileName) {
    const std::string folder = GetDirectoryPart(TheLog.ResolvedLogPath);
    return folder.empty() ? fileName : folder + "/" + fileName;
}

void SetDebugCopies(bool on) {
    debugCopies = on;
}

bool DebugCopiesOn() {
    return debugCopies;
}

} // namespace qx
