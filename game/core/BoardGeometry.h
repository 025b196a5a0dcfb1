#pragma once

// The fixed board: where each crossroads and lot stands and which crossroads are
// joined by a road. Constant-time look-ups of any number 0-255; a number off the
// board stands at x = z = 0 and has no neighbours.

#include "EngineVector.h"

#include <cstdint>
#include <span>

namespace torvane {

constexpr float WaterHeight = -10.2f;

EngineVector GetBauplatzPosition(uint8_t Bauplatz);
EngineVector GetKreuzungPosition(uint8_t Kreuzung);

// The nearest crossroads in that direction of the board picture, or 0.
uint8_t GetKreuzungXMinus(uint8_t Kreuzung);
uint8_t GetKreuzungXPlus(uint8_t Kreuzung);
uint8_t GetKreuzungZPlus(uint8_t Kreuzung);  // towards larger z
uint8_t GetKreuzungZMinus(uint8_t Kreuzung); // towards smaller z

// The crossroads around a lot that decide its owner: the four corners of its field,
// and for the merged corner lots 1, 10, 59 and 68 also the middle of the inner edge.
// Empty for a number off the board.
std::span<const uint8_t> GetBauplatzKreuzungen(uint8_t Bauplatz);

} // namespace torvane
