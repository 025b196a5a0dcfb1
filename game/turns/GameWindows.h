#pragma once

// The in-game windows as a whole, for the end of a game.

namespace torvane {

// The game is over on this machine: the turn timers, the waiting bar and the
// link's timers stop, so no turn ends in a finished game.
void StopTurnTimers();

// Unloads the turn panels, the waiting panel and frmMAIN, so a second game in the
// same run gets fresh windows.
void UnloadGameWindows();

} // namespace torvane
