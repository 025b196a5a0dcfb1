/*
 * Holds one path, found from the running executable's link on first use and replaceable
 * afterwards.
 */
#include "ProgramFolder.h"

namespace torvane {

namespace {
std::filesystem::path& folder() {
    static std::filesystem::path path = [] {
        std::error_code error;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
        // Without a readable link the working directory stands in.
        return error ? std::filesystem::current_path() : exe.parent_path();
    }();
    return path;
}
} // namespace

const std::filesystem::path& ProgramFolder() { return folder(); }

void SetProgramFolder(const std::filesystem::path& path) { folder() = path; }

} // namespace torvane
