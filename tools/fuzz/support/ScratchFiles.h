#pragma once

// Loaders take paths, so a fuzz target writes each input into a file first. Every file a
// run writes lives in one folder of its own in the temp folder, removed when the run ends.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz {

// This run's folder; empty when the temp folder takes none.
const std::filesystem::path& ScratchFolder();

// Writes the input over the run's input file (named input<extension>, as loaders that go
// by the extension need) and returns its path; empty when it cannot be written.
std::string WriteScratchInput(const uint8_t* data, size_t size, const char* extension = "");

} // namespace fuzz
