#pragma once

// The field syntax shared by configuration.ini, the language files, menu.trv
// and savegame.trv: comma-separated fields, texts in double quotes, CR LF.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

struct Field {
    std::string text;
    bool quoted = false;
    bool ok = true; // false: an unclosed quote, or junk after the closing quote
};

// Reading rules:
// - a quoted field runs to the next double quote on the same line; commas and
//   blanks inside belong to it, nothing is escaped;
// - an unquoted field runs to the next comma or line end, blanks around it dropped;
// - a comma or a line end ends a field, so "a,,b" and "a," before a line end
//   hold empty fields; CR LF, LF and a lone CR all end a line;
// - a DOS end-of-file byte (0x1A) straight after a closing quote ends the field
//   as a line end does; anywhere else it is an ordinary byte;
// - blank lines hold no field.
class FieldReader {
public:
    explicit FieldReader(std::string text);

    // The next field, or nothing at the end of the input.
    std::optional<Field> next();
    // The fields up to the end of the current line; empty at the end of the input.
    std::vector<Field> nextRecord();
    bool atEnd();

private:
    void skipBlanks();
    bool atLineEnd() const;
    void skipLineEnd();
    Field readQuoted();
    Field readUnquoted();
    void finishField();

    std::string text_;
    size_t pos_ = 0;
    bool fieldPending_ = false; // a comma was read: a field follows even if empty
};

// Builds records: fields of a record are joined by commas, each record ends in CR LF.
class RecordWriter {
public:
    RecordWriter& quoted(std::string_view value);
    RecordWriter& number(long long value);
    RecordWriter& endRecord();
    const std::string& text() const { return text_; }

private:
    void separate();
    std::string text_;
    bool recordOpen_ = false;
};

// A value made safe for a quoted field: double quotes become single quotes,
// line breaks become blanks, so no value can end its field or forge a record.
std::string fieldSafe(std::string_view value);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

// A text file of ours as UTF-8: files saved by Windows programs in the ANSI
// code page (anything that is not valid UTF-8) are read as Windows-1252.
std::optional<std::string> readTextFile(const std::filesystem::path& file);
bool IsValidUtf8(std::string_view bytes);

// Writes to a temporary file beside the target, then renames it over the
// target, so a failed write never loses the old file.
// The new file keeps the old one's permission bits; a file without write
// permission is not replaced (false).
bool writeFileAtomic(const std::filesystem::path& file, std::string_view bytes);

// Removes what killed writes of the named files left in the folder.
void removeStaleTempFiles(const std::filesystem::path& folder,
                          const std::vector<std::string>& names);

// Appends by rewriting atomically (the files are small).
bool appendFileAtomic(const std::filesystem::path& file, std::string_view bytes);

} // namespace torvane
