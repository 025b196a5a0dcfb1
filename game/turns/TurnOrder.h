#pragma once

// Who moves next: players 2-4 take their turns in number order when present,
// and play comes back to player 1 after the last of them.

namespace torvane {

// The first present player (kind not 0) numbered above `after` among 2, 3 and 4,
// or 1 when there is none.
int NextPresentPlayer(int after);

} // namespace torvane
