#include "Log.h"

#include "Clock.h"
#include "Paths.h"
#include "QxDevice.h"

#include "DebugOutput.h"
#include "LayerMessages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qx {

LogState TheLog;

namespace {

void AddLayerLine(const char* line) {
    AddLog("%s", line);
}

// The Direct3D layer's lines about calls it refuses go into the library's log while the library
// is loaded.
struct LayerLinesToLog {
    LayerLinesToLog() { d3d8gl::SetMessageSink(AddLayerLine); }
    ~LayerLinesToLog() { d3d8gl::SetMessageSink(nullptr); }
} layerLinesToLog;

} // namespace

std::size_t FormatLogLine(const std::tm& time, const char* message, char (&line)[kLogLineMax + 1]) {
    // Leave one place for the line end, which a cut line keeps.
    int written = std::snprintf(line, kLogLineMax, "%02d-%02d-%02d %02d:%02d:%02d | %s",
                                time.tm_mon + 1, time.tm_mday, time.tm_year + 1900, time.tm_hour,
                                time.tm_min, time.tm_sec, message);
    std::size_t length = written < 0 ? 0 : std::min<std::size_t>(written, kLogLineMax - 1);
    line[length++] = '\n';
    line[length] = '\0';
    return length;
}

void ProblemTally::Note(const char* name, int32_t code) {
    if (count_ == INT32_MAX)
        return;
    if (++count_ == 1) {
        std::snprintf(first_, sizeof first_, "%s", name ? name : "");
        firstCode_ = code;
    }
    if (count_ > kNamed + 1)
        return;
    const std::size_t used = std::strlen(names_);
    if (count_ == kNamed + 1) {
        std::snprintf(names_ + used, sizeof names_ - used, ", ...");
        return;
    }
    // A long name keeps its end, where a path has its file's name.
    const char* text = name ? name : "";
    const std::size_t length = std::strlen(text);
    const bool cut = length > kNameChars;
    std::snprintf(names_ + used, sizeof names_ - used, "%s%s%s", count_ > 1 ? ", " : "",
                  cut ? "..." : "", cut ? text + length - kNameChars : text);
}

void ProblemTally::Tell(const char* format, ...) const {
    if (count_ == 0)
        return;
    char line[kLogLineMax + 1];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    const std::size_t used = written < 0 ? 0 : std::min<std::size_t>(written, sizeof line - 1);
    if (count_ > 1)
        std::snprintf(line + used, sizeof line - used, " (%d in all: %s)", count_, names_);
    AddLog("%s", line);
}

void WriteLogLine(const char* line, std::size_t length) {
    if (TheLog.LogToFile) {
        int fd = ::open(TheLog.ResolvedLogPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, line, length);
            (void)ignored;
            ::close(fd);
        }
    }
    if (TheLog.LogToDebugger)
        OutputDebugStringA(line);
}

} // namespace qx

using namespace qx;

int32_t DebugManager_Enable(int32_t toFile, int32_t toDebugger) {
    TheLog.LogToFile = toFile;
    TheLog.LogToDebugger = toDebugger;
    return 1;
}

int32_t StartLog(const char* path) {
    if (!TheLog.LogToFile)
        return 0;
    TheLog.LogStarted = 1;
    std::snprintf(TheLog.LogPath, sizeof TheLog.LogPath, "%s", path ? path : "qx3d_debug.txt");
    std::snprintf(TheLog.ResolvedLogPath, sizeof TheLog.ResolvedLogPath, "%s",
                  ResolvePath(TheLog.LogPath).c_str());

    char libraryPath[256];
    GetPathDLL(libraryPath);
    AddLog("########################");
    AddLog("# QXUTIL62 initialized #");
    AddLog("########################");
    AddLog("QXUTIL62 : Version %d Revision %d ", 6, 100);
    AddLog("QXUTIL62 File Path %s", libraryPath);
    return 1;
}

int32_t AddLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int32_t result = qx::AddLogArguments(format, arguments);
    va_end(arguments);
    return result;
}

int32_t qx::AddLogArguments(const char* format, va_list arguments) {
    if (!TheLog.LogToFile && !TheLog.LogToDebugger)
        return 0;
    if (!format || format[0] == '\0')
        return 0;
    if (!TheLog.LogStarted)
        return 1;

    char message[kLogLineMax + 1];
    std::vsnprintf(message, sizeof message, format, arguments);

    char line[kLogLineMax + 1];
    std::size_t length = FormatLogLine(LocalTimeNow(), message, line);
    WriteLogLine(line, length);
    return 1;
}

int32_t EndLog() {
    TheLog.LogStarted = 0;
    return 1;
}
