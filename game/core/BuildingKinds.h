#pragma once

// The twelve kinds a player builds: the language text that names each, the word
// the build confirmation hands the 3D view, the code the lot stores and the level
// a new building starts at.

#include "Language.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvane {

struct BuildingKind {
    uint8_t Typ;
    std::string clsLanguage::*name;
    const char* word;
    uint8_t levelAfterBuilding;
};

const std::array<BuildingKind, 12>& BuildingKinds();

// The kind of a build word ("wohnhaus", "börse", ...), compared byte for byte; null for none.
const BuildingKind* KindOfWord(std::string_view word);

// The first kind whose text in the language is the name, unchanged; null for none.
const BuildingKind* FindBuildingKind(const clsLanguage& language, std::string_view name);

} // namespace torvane
