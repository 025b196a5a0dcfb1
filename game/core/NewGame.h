#pragma once

namespace torvane {

// Clears what one game leaves behind, so a second game in the same run starts as the
// first did: crossroads and lots, the share and price histories (entry 0 stays for the
// launch to set), the shares held, and the stages, credit, player and turn of
// clsGameState. The launch and the new game's set-up then run as usual.
void ResetForNewGame();

} // namespace torvane
