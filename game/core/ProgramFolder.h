#pragma once

#include <filesystem>

namespace torvane {

// The folder that holds the program file: configuration, languages, media and
// saves all live here. Tests point it at a temporary folder.
const std::filesystem::path& ProgramFolder();
void SetProgramFolder(const std::filesystem::path& folder);

} // namespace torvane
