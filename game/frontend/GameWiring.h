#pragma once

// Joins the game's subsystems: the lobby the game server talks to, the view's
// start and end, and the links to the turns, the view and the panels.

namespace torvane {

// Registers the front end's lobby and life-cycle listener (and the other
// subsystems' services where they exist). Called once at start-up.
void WireGame();
// Undoes WireGame (tests).
void UnwireGame();

// What follows the end of the 3D view: the game's timers and links stop, what
// belongs to the finished game goes, and the main menu comes back.
void EndOfGame();

} // namespace torvane
