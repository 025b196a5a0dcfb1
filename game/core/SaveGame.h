#pragma once

// savegame.trv: one quoted record of the board text, the current player's digit and
// the turn number, in the program folder; one slot, rewritten whole.

#include "BoardStateText.h"
#include "Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace torvane {

struct SaveGameFile {
    BoardState Board;
    uint8_t CurrentPlayer = 1; // 1-4
    int16_t CurrentTurn = 1;   // 1-32767
    friend bool operator==(const SaveGameFile&, const SaveGameFile&) = default;
};

std::filesystem::path SaveGamePath(); // savegame.trv in the program folder

// The whole file's bytes: the text in double quotes, then CR LF.
std::string WriteSaveGameText(const SaveGameFile& save);
// Checks every field before anything is used; a bad file is refused whole.
Result<SaveGameFile> ReadSaveGameText(std::string_view fileBytes);

// Saves the current tables, stages, player and turn. Refuses a game with nobody to
// move (after a win) or a turn outside 1-32767, which could not be loaded again. The
// old file stays whole when the write fails.
Status SaveGame();
// Reads and checks the file without touching the game.
Result<SaveGameFile> ReadSaveGame();
// Writes a checked save into the tables, the stages, currentPlayer and currentTurn.
void ApplySaveGame(const SaveGameFile& save);
// Both: a file that is missing or bad changes nothing. The caller redraws the board.
Status LoadGame();

} // namespace torvane
