#pragma once

// Where the library's debug files go: the log's folder (the working folder by default), never
// a fixed drive path. Debug copies of what loaders read are written only while switched on.
#include <string>

namespace qx {

// The file name in the debug-output folder.
std::string DebugFilePath(const std::string& fileName);

// Off unless a developer switches the copies on (a debugging build or a test).
void SetDebugCopies(bool on);
bool DebugCopiesOn();

} // namespace qx
