#pragma once

// Writes the 3D media into <program folder>/objekte: board models, buildings,
// each map's scenery and pictures, and every texture those files name.

#include <string>

namespace torvane::mediagen {

// False, with a message on stderr, when a file cannot be written.
bool writeMediaSet(const std::string& programFolder);

} // namespace torvane::mediagen
