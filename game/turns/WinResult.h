#pragma once

// The result of a won game as every machine shows it, and its highscore record.

#include <string>

namespace torvane {

// "<name> wins! <turns word> <turn>, <points> <points word>!"
std::string WinResultText(const std::string& name, int turn, int points);

// The result box (title "Win!", OK only), then the highscore record when the game
// counts for the list. A failing step is logged and the next one runs.
void ShowWinResult(const std::string& name, int turn, int points);

} // namespace torvane
