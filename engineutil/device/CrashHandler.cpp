#include "Clock.h"
#include "Log.h"
#include "QxDevice.h"

#include <csignal>
#include <cstdio>
#include <iterator>

namespace qx {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct CrashHandlerState {
    bool Installed = false;
    struct sigaction Previous[std::size(kCrashSignals)];
};

CrashHandlerState TheCrashHandler;

// Writes the crash line, then lets the signal take its default course (the process ends
// with its usual status and core dump), since the program cannot safely go on.
void CrashFilter(int signal) {
    if (TheLog.LogStarted) {
        char message[96];
        std::snprintf(message, sizeof message,
                      "CRASH : CRASH AVOIDED BUT WAS HERE : error code : %d", signal);
        char line[kLogLineMax + 1];
        std::size_t length = FormatLogLine(LocalTimeNow(), message, line);
        WriteLogLine(line, length);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace
} // namespace qx

using namespace qx;

int32_t StartErrorHandler() {
    if (!TheCrashHandler.Installed) {
        struct sigaction action {};
        action.sa_handler = CrashFilter;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_NODEFER;
        for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
            sigaction(kCrashSignals[i], &action, &TheCrashHandler.Previous[i]);
        TheCrashHandler.Installed = true;
    }
    AddLog("CRASH HANDLER : Actived.");
    return 1;
}

int32_t EndErrorHandler() {
    if (TheCrashHandler.Installed) {
        for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
            sigaction(kCrashSignals[i], &TheCrashHandler.Previous[i], nullptr);
        TheCrashHandler.Installed = false;
    }
    return 1;
}
