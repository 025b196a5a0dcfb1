/*
 * Builds the win text, shows it and then records the score. The two steps have a try block each,
 * so a box that fails does not cost the player his highscore entry.
 */
#include "WinResult.h"

#include "Highscore.h"
#include "LinkChannel.h"
#include "MessageBox.h"
#include "Shared.h"

#include <algorithm>
#include <exception>

namespace torvane {

std::string WinResultText(const std::string& name, int turn, int points) {
    const clsLanguage& language = Language();
    return name + " wins! " + language.L_INTERFACE_1_TURNS + " " + std::to_string(turn) + ", " +
           std::to_string(points) + " " + language.L_BTEXT_PUNKTE + "!";
}

void ShowWinResult(const std::string& name, int turn, int points) {
    try {
        forms::MsgBox(WinResultText(name, turn, points), forms::MsgBoxButtons::OK, "Win!");
    } catch (const std::exception& error) {
        LinkLog("result", std::string("result box failed: ") + error.what());
    }
    if (!GameSettings().HighscoreEntry)
        return;
    try {
        // The record takes 16-bit numbers, so values are held to range before the cast: 40000
        // points are recorded as 32767 instead of wrapping to a negative number, though the box
        // shows 40000.
        AddHighscoreEntry(name, static_cast<int16_t>(std::clamp(turn, 0, 32767)),
                          static_cast<int16_t>(std::clamp(points, 0, 32767)));
    } catch (const std::exception& error) {
        LinkLog("result", std::string("highscore record failed: ") + error.what());
    }
}

} // namespace torvane
