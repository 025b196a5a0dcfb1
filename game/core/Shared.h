#pragma once

// The three objects the whole program shares. Each is made on first use and
// lives until the program ends.

#include "GameSettings.h"
#include "GameState.h"
#include "Language.h"

namespace torvane {

clsLanguage& Language();
clsGameSettings& GameSettings();
clsGameState& GameState();

} // namespace torvane
