#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace qx {

// The log's switches and target, one for the library.
struct LogState {
    int32_t LogToFile = 1;
    int32_t LogToDebugger = 0;
    int32_t LogStarted = 0;
    char LogPath[512] = "qx3d_debug.txt"; // 511 characters and the terminator
    // LogPath as this system names it, worked out once so that writing a line (also from
    // the crash logger) needs no memory.
    char ResolvedLogPath[4096] = "qx3d_debug.txt";
};

extern LogState TheLog;

// A log line holds at most this many characters, its line end included.
constexpr std::size_t kLogLineMax = 511;

// "MM-DD-YYYY hh:mm:ss | message\n", cut to kLogLineMax characters; returns the length.
std::size_t FormatLogLine(const std::tm& time, const char* message, char (&line)[kLogLineMax + 1]);

// AddLog with its arguments in a list, for the export of AddLog, which passes its own on.
int32_t AddLogArguments(const char* format, va_list arguments);

// Appends one finished line to the log file and the debugger output as the switches say.
// Uses only open/write/close, so the crash logger may call it from a signal handler.
void WriteLogLine(const char* line, std::size_t length);

// Problems of one kind that a load meets element by element (a bone without its frame, a
// texture not found), to be told in one line at its end: a small file repeating one must not
// write the log full. Takes no memory.
class ProblemTally {
public:
    // A problem by its name, with a number that its line may give (a result, a page).
    void Note(const char* name, int32_t code = 0);
    int32_t Count() const { return count_; }
    // The first problem's name, whole as far as a log line holds it, and its number.
    const char* First() const { return first_; }
    int32_t FirstCode() const { return firstCode_; }
    // The first few names, each cut to its last 64 characters, with ", ..." when there were
    // more.
    const char* Names() const { return names_; }
    // Logs the line one problem gets, formatted as printf does and told of the first problem,
    // exactly as it is when there was one (callers match it); with more, the line ends with
    // their count and first few names. Nothing when there was none.
    void Tell(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    static constexpr int32_t kNamed = 3;
    static constexpr std::size_t kNameChars = 64;
    int32_t count_ = 0;
    int32_t firstCode_ = 0;
    char first_[kLogLineMax + 1] = {};
    char names_[kNamed * (kNameChars + 5) + 8] = {};
};

} // namespace qx
