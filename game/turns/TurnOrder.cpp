/*
 * Finds the next player from the player kinds in the settings, read afresh on each call.
 */
#include "TurnOrder.h"

#include "Shared.h"

#include <algorithm>

namespace torvane {

int NextPresentPlayer(int after) {
    // After 4 the loop starts at 5 and never runs, giving 1; after 0 it starts at 2.
    for (int player = std::max(after + 1, 2); player <= 4; ++player)
        if (GameSettings().PlayerType(player) != 0)
            return player;
    return 1;
}

} // namespace torvane
