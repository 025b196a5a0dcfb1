/*
 * Reads and writes comma-separated records and stores files so that a failed write leaves the old
 * content in place. FieldReader walks one position through its text; a flag remembers that a comma
 * promised another field, which is how fields are grouped into records. RecordWriter builds the
 * matching text, cleaning quoted values first because the reader knows no escape for a quote. The
 * file functions below return nullopt or false on failure, and each replacement goes through a
 * temporary file beside the target.
 */
#include "FieldFile.h"

#include "Windows1252.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvane {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
// Old DOS editors end a file with this byte, and some leave out the last line end.
constexpr char DosEndOfFile = '\x1A';
} // namespace

FieldReader::FieldReader(std::string text) : text_(std::move(text)) {}

void FieldReader::skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_]))
        ++pos_;
}

bool FieldReader::atLineEnd() const { return pos_ < text_.size() && isLineEnd(text_[pos_]); }

// Takes CR LF, a lone CR or a lone LF as one line end.
void FieldReader::skipLineEnd() {
    if (pos_ < text_.size() && text_[pos_] == '\r')
        ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n')
        ++pos_;
}

// Moves past blanks and empty lines while looking, so empty lines never show up as records. After
// a comma there is still a field to come, even at the end of the text: "a," holds "a" and an empty
// field.
bool FieldReader::atEnd() {
    if (fieldPending_)
        return false;
    for (;;) {
        skipBlanks();
        if (!atLineEnd())
            return pos_ >= text_.size();
        skipLineEnd();
    }
}

std::optional<Field> FieldReader::next() {
    if (atEnd())
        return std::nullopt;
    // Needed after a comma, where atEnd returns before skipping any blanks.
    skipBlanks();
    fieldPending_ = false;
    Field field = (pos_ < text_.size() && text_[pos_] == '"') ? readQuoted() : readUnquoted();
    finishField();
    return field;
}

// A line end stops an unclosed quote, so the damage stays within one line; the text so far is
// returned with ok false.
Field FieldReader::readQuoted() {
    Field field{.text = {}, .quoted = true, .ok = false};
    ++pos_;
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '"' && !isLineEnd(text_[pos_]))
        ++pos_;
    field.text = text_.substr(start, pos_ - start);
    if (pos_ < text_.size() && text_[pos_] == '"') {
        ++pos_;
        field.ok = true;
    }
    skipBlanks();
    // Anything but blanks between the closing quote and the delimiter spoils the field. For "a""b"
    // the text is a, ok is false, and the rest is skipped so that the next field starts at the
    // right place.
    if (pos_ < text_.size() && text_[pos_] != ',' && !isLineEnd(text_[pos_]) &&
        text_[pos_] != DosEndOfFile) {
        field.ok = false;
        while (pos_ < text_.size() && text_[pos_] != ',' && !isLineEnd(text_[pos_]))
            ++pos_;
    }
    return field;
}

// Cannot fail: an empty field is valid, and a quote inside the text is kept as an ordinary
// character.
Field FieldReader::readUnquoted() {
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && !isLineEnd(text_[pos_]))
        ++pos_;
    size_t end = pos_;
    while (end > start && isBlank(text_[end - 1]))
        --end;
    return Field{.text = text_.substr(start, end - start), .quoted = false, .ok = true};
}

// Consumes the delimiter after a field; a comma announces one more field.
void FieldReader::finishField() {
    if (pos_ >= text_.size())
        return;
    if (text_[pos_] == ',') {
        ++pos_;
        fieldPending_ = true;
    } else if (text_[pos_] == DosEndOfFile) {
        ++pos_; // only a closing quote stops before it
    } else {
        skipLineEnd();
    }
}

// Starts at the current position, so after a call to next() it returns what is left of that line.
// An empty vector means the end of the text.
std::vector<Field> FieldReader::nextRecord() {
    std::vector<Field> record;
    if (atEnd())
        return record;
    do {
        // Dereferencing is sound because atEnd was false on entry, and later rounds run only when
        // a comma announced a field.
        record.push_back(*next());
        // The previous field ended the line unless a comma follows.
    } while (fieldPending_);
    return record;
}

void RecordWriter::separate() {
    if (recordOpen_)
        text_ += ',';
    recordOpen_ = true;
}

RecordWriter& RecordWriter::quoted(std::string_view value) {
    separate();
    text_ += '"';
    text_ += fieldSafe(value);
    text_ += '"';
    return *this;
}

RecordWriter& RecordWriter::number(long long value) {
    separate();
    text_ += std::to_string(value);
    return *this;
}

RecordWriter& RecordWriter::endRecord() {
    text_ += "\r\n";
    recordOpen_ = false;
    return *this;
}

// Replaces byte for byte, so the length stays the same, but the original quotes cannot be
// recovered. Commas may stay because the value is written between quotes.
std::string fieldSafe(std::string_view value) {
    std::string safe(value);
    for (char& c : safe) {
        if (c == '"')
            c = '\'';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' '; // line breaks and every other control byte
    }
    return safe;
}

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        // The top bits of the first byte give the length: 0xC3 starts two bytes, while 0xFC, the
        // Windows-1252 "ü", starts none and marks the text as not UTF-8.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // 0xC0 and 0xC1 could only encode ASCII in an overlong form, and bytes above 0xF4 lie
        // beyond the last Unicode character.
        if (length == 0 || lead == 0xC0 || lead == 0xC1 || lead > 0xF4 || i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// Plain ASCII passes the check unchanged; only text that fails it is converted.
std::optional<std::string> readTextFile(const std::filesystem::path& file) {
    auto bytes = readWholeFile(file);
    if (bytes && !IsValidUtf8(*bytes))
        *bytes = FromWindows1252(*bytes);
    return bytes;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
    // Plain stdio: a stream would throw on a read error (a folder, a bad disk)
    // instead of reporting it, and unreadable must read as missing.
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, got);
    // Must be asked before fclose, since the stream is gone afterwards. Data read before an error
    // is dropped, whereas an empty file gives an empty string.
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed)
        return std::nullopt;
    return bytes;
}

namespace {

constexpr const char* TempMarker = ".tmp-";

// write may take only part of the bytes, so the loop continues with the rest. A signal is retried,
// and a result of 0 counts as failure to avoid an endless loop.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// The folder's entry for the renamed file must reach the disk too, or a power
// cut can bring back the old file (or none).
void syncFolder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder. Failure is
    // not reported because the rename has already happened.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool writeFileAtomic(const std::filesystem::path& file, std::string_view bytes) {
    // Keep the file's permission bits, and leave a file the user made read-only alone.
    mode_t mode = 0644;
    struct stat existing {};
    if (::stat(file.c_str(), &existing) == 0) {
        // rename needs write permission on the folder only, so without this test it would replace
        // a read-only file.
        if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return false;
        mode = existing.st_mode & 07777;
    }
    std::filesystem::path temp = file;
    // The temporary file sits in the same folder because rename cannot cross file systems; the
    // process number keeps two running copies apart.
    temp += TempMarker + std::to_string(getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // fchmod is needed because open applies the umask. fsync comes before the rename, or a power
    // cut could leave the final name on incomplete data.
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close stands first so that it runs even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    std::error_code error;
    if (ok)
        std::filesystem::rename(temp, file, error);
    if (!ok || error) {
        std::filesystem::remove(temp, error);
        return false;
    }
    syncFolder(file.parent_path());
    return true;
}

// Call it while no write to these files is under way, since the number is not compared with
// running processes. A missing folder simply gives no entries.
void removeStaleTempFiles(const std::filesystem::path& folder,
                          const std::vector<std::string>& names) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string entryName = entry.path().filename().string();
        for (const std::string& name : names) {
            const std::string prefix = name + TempMarker;
            // At least one digit and nothing else must follow the marker: for "a.txt",
            // "a.txt.tmp-42" goes but "a.txt.tmp-4b" stays.
            if (entryName.size() > prefix.size() && entryName.compare(0, prefix.size(), prefix) == 0 &&
                entryName.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
                std::error_code ignored;
                std::filesystem::remove(entry.path(), ignored);
            }
        }
    }
}

// Rewrites the whole file, so the cost grows with its size; a missing file counts as empty.
bool appendFileAtomic(const std::filesystem::path& file, std::string_view bytes) {
    std::string all = readWholeFile(file).value_or(std::string{});
    all += bytes;
    return writeFileAtomic(file, all);
}

} // namespace torvane
