/*
 * Keeps the highscore list as text records: a new entry is formatted, added to the old contents
 * and written back as a whole, while reading splits the text into fields and drops what does not
 * fit. The name goes through SafePlayerName on the way in, so it cannot break the record that
 * ParseHighscoreRecords later expects.
 */
#include "Highscore.h"

#include "FieldFile.h"
#include "Language.h"
#include "ProgramFolder.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace torvane {

namespace {

constexpr size_t MaxNameBytes = 99;

// Cuts to at most max bytes without splitting a UTF-8 character.
std::string cutUtf8(std::string text, size_t max) {
    if (text.size() <= max)
        return text;
    size_t end = max;
    // Looks at the first byte to be dropped: if it continues a character, the cut moves back to
    // that character's start. With 98 plain letters and a two-byte "é", the cut at 99 moves to 98
    // and the "é" goes entirely.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// The lambda takes unsigned char because isdigit is undefined for negative values, which bytes
// above 127 can be as plain char.
bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Number and text must end together: "17" passes, "17x", an empty text and a value too large for
// int32_t do not.
bool parseTurns(const std::string& text, int32_t& turns) {
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, turns);
    return error == std::errc{} && ptr == end;
}

} // namespace

std::string SafePlayerName(const std::string& name) {
    return cutUtf8(fieldSafe(name), MaxNameBytes);
}

std::filesystem::path HighscoreFilePath() {
    return ProgramFolder() / "menu.trv";
}

std::string HighscoreRecordLine(const std::string& name, int16_t turns, int16_t points) {
    // A minus sign would make the record fail the digit test on reading, so negative points become
    // 0 before the padding.
    std::string pointsText = std::to_string(std::max<int>(points, 0));
    if (pointsText.size() < 5)
        pointsText.insert(0, 5 - pointsText.size(), '0');
    return RecordWriter()
        .quoted(pointsText)
        .quoted(SafePlayerName(name))
        .number(turns)
        .endRecord()
        .text();
}

void AddHighscoreEntry(const std::string& name, int16_t turns, int16_t points) {
    const auto file = HighscoreFilePath();
    std::string all;
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        auto old = readTextFile(file);
        if (!old)
            return; // never replace records we could not read
        all = std::move(*old);
        // Without this the new record would continue an unfinished last line, and both would be
        // lost to the parser.
        if (!all.empty() && all.back() != '\n' && all.back() != '\r')
            all += "\r\n";
    }
    all += HighscoreRecordLine(name, turns, points);
    writeFileAtomic(file, all);
}

std::vector<HighscoreRecord> ParseHighscoreRecords(const std::string& text) {
    std::vector<HighscoreRecord> records;
    FieldReader reader(text);
    while (!reader.atEnd()) {
        auto fields = reader.nextRecord();
        if (fields.size() != 3 ||
            !std::all_of(fields.begin(), fields.end(), [](const Field& f) { return f.ok; }))
            continue;
        HighscoreRecord record;
        record.points = fields[0].text;
        record.name = fields[1].text;
        // Points stay text, which keeps their leading zeros and avoids any overflow; only the
        // turns become a number.
        if (!allDigits(record.points) || !parseTurns(fields[2].text, record.turns))
            continue;
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<HighscoreRecord> ReadHighscoreFile() {
    auto text = readTextFile(HighscoreFilePath());
    return text ? ParseHighscoreRecords(*text) : std::vector<HighscoreRecord>{};
}

std::string HighscoreListLine(const HighscoreRecord& record, const clsLanguage& language) {
    return record.points + " " + language.L_BTEXT_PUNKTE + "\t(" + language.L_INTERFACE_1_TURNS +
           " " + std::to_string(record.turns) + ")\t" + record.name;
}

} // namespace torvane
