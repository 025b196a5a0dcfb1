/*
 * Starts programs, ends this one and finds its executable through Linux's /proc, all behind one
 * shared, replaceable object.
 */
#include "ProcessControl.h"

#include <QProcess>
#include <cstdio>
#include <unistd.h>

namespace torvane {

ProcessControl SystemProcessControl() {
    return {
        [](const std::filesystem::path& program) {
            return QProcess::startDetached(QString::fromStdString(program.string()), {});
        },
        [] {
            // _exit runs no exit handlers or static destructors and leaves stdio buffers
            // unwritten, so they are flushed first.
            std::fflush(nullptr);
            ::_exit(0);
        },
    };
}

ProcessControl& Process() {
    static ProcessControl control = SystemProcessControl();
    return control;
}

std::filesystem::path OwnExecutable() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // An unreadable link gives an empty path, not an exception.
    return error ? std::filesystem::path() : program;
}

} // namespace torvane
