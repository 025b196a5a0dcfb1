#pragma once

// The highscore file menu.trv in the program folder: one record per won game
// that counted, appended by every machine that shows the result.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace torvane {

class clsLanguage;

struct HighscoreRecord {
    std::string points; // five or more digits, left-padded with "0"
    std::string name;
    int32_t turns = 0;
};

// A player name as the game's files hold it: quotes and line breaks replaced,
// at most 99 bytes, never half a character.
std::string SafePlayerName(const std::string& name);

std::filesystem::path HighscoreFilePath();

// One record line: "00042","Anna",17 and CR LF. Points are held to 0-10000,
// the name made safe.
std::string HighscoreRecordLine(const std::string& name, int16_t turns, int16_t points);

// Appends one record to menu.trv; a file that cannot be written is left as it
// was and the caller goes on.
void AddHighscoreEntry(const std::string& name, int16_t turns, int16_t points);

// Every record of the text that reads whole; a record that does not is skipped.
std::vector<HighscoreRecord> ParseHighscoreRecords(const std::string& text);

// The records of menu.trv; none when the file is missing or unreadable.
std::vector<HighscoreRecord> ReadHighscoreFile();

// The list window's line: points, the points word, a tab, the turns in
// brackets, a tab and the name.
std::string HighscoreListLine(const HighscoreRecord& record, const clsLanguage& language);

} // namespace torvane
