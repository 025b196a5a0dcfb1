#pragma once

// Starting a program and ending this one, in one place so tests can watch both
// without the test process starting or ending anything.

#include <filesystem>
#include <functional>

namespace torvane {

struct ProcessControl {
    // Starts the program by its path, with no arguments and no shell; false when it did not start.
    std::function<bool(const std::filesystem::path& program)> startDetached;
    // Ends this process at once; no window receives its unload event.
    std::function<void()> exitNow;
};

// The process control in use; tests replace its members.
ProcessControl& Process();
// The real one.
ProcessControl SystemProcessControl();

// This program's own executable by its absolute path.
std::filesystem::path OwnExecutable();

} // namespace torvane
