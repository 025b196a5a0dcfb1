#pragma once

#include "Ressourcen.h"

#include <cstdint>
#include <string_view>

namespace torvane {

class clsLanguage;

// The price of building a kind (level 1), of upgrading it to level 2 or 3, or of
// raising the headquarters (L_BUILD_FIRMENSITZ) to stage 1-4. The kind name is the
// L_BUILD_ text upper-cased with UpperCase; anything else, and a level without a
// price, gives all zero.
Ressourcen GetGebaeudeCost(uint8_t Stufe, std::string_view Gebaeude);
Ressourcen GetGebaeudeCost(const clsLanguage& language, uint8_t Stufe, std::string_view Gebaeude);

} // namespace torvane
