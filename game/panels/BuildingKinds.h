#pragma once

// The twelve kinds a player builds: the language text that names each, the model
// word the 3D view loads and the code the lot stores.

#include "Language.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvane {

struct BuildingKind {
    std::string clsLanguage::*name;
    const char* model;
    uint8_t Typ;
    uint8_t levelAfterBuilding;
};

const std::array<BuildingKind, 12>& BuildingKinds();

// The first kind whose text in the loaded language is the name, unchanged; null for none.
const BuildingKind* FindBuildingKind(std::string_view name);

} // namespace torvane
