/*
 * Resets board tables, share tables and shared game state in turn.
 */
#include "NewGame.h"

#include "Board.h"
#include "Shared.h"
#include "Shares.h"

namespace torvane {

void ResetForNewGame() {
    ClearBoard();
    ClearShareTables();
    GameState().Reset();
}

} // namespace torvane
