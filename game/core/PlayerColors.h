#pragma once

// Player colours (red + 256 x green + 65536 x blue) and the engine's vector.

#include "EngineVector.h"

#include <cstdint>
#include <optional>

namespace torvane {

// Bright colour of player 1-4, grey for 0 (nobody); no value above 4 (reads as black).
std::optional<int32_t> GetPlayerColor(uint8_t player);
// The dark variant, for the minimap's empty lots.
std::optional<int32_t> GetPlayerColorDark(uint8_t player);

EngineVector MakeVector(float x, float y, float z);

} // namespace torvane
