#include "FieldFile.h"

#include "Windows1252.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace torvane {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
} // namespace

FieldReader::FieldReader(std::string text) : text_(std::move(text)) {}

void FieldReader::skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_]))
        ++pos_;
}

bool FieldReader::atLineEnd() const { return pos_ < text_.size() && isLineEnd(text_[pos_]); }

void FieldReader::skipLineEnd() {
    if (pos_ < text_.size() && text_[pos_] == '\r')
        ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n')
        ++pos_;
}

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
    skipBlanks();
    fieldPending_ = false;
    Field field = (pos_ < text_.size() && text_[pos_] == '"') ? readQuoted() : readUnquoted();
    finishField();
    return field;
}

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
    if (pos_ < text_.size() && text_[pos_] != ',' && !isLineEnd(text_[pos_])) {
        field.ok = false;
        while (pos_ < text_.size() && text_[pos_] != ',' && !isLineEnd(text_[pos_]))
            ++pos_;
    }
    return field;
}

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
    } else {
        skipLineEnd();
    }
}

std::vector<Field> FieldReader::nextRecord() {
    std::vector<Field> record;
    if (atEnd())
        return record;
    do {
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
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || lead == 0xC0 || lead == 0xC1 || lead > 0xF4 || i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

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
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed)
        return std::nullopt;
    return bytes;
}

bool writeFileAtomic(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::path temp = file;
    temp += ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temp, file, error);
    if (error) {
        std::filesystem::remove(temp, error);
        return false;
    }
    return true;
}

bool appendFileAtomic(const std::filesystem::path& file, std::string_view bytes) {
    std::string all = readWholeFile(file).value_or(std::string{});
    all += bytes;
    return writeFileAtomic(file, all);
}

} // namespace torvane
