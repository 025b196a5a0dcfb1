#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace torvane::test {

// A fresh, empty program folder for one test, removed again when the test ends.
class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes bytes exactly as given (no line-end translation), creating folders on the way.
    void write(std::string_view relativePath, std::string_view bytes) const;
    std::string read(std::string_view relativePath) const;
    bool exists(std::string_view relativePath) const;

private:
    std::filesystem::path path_;
};

// The shared real-world test files, or an empty path when they are not beside the project.
std::filesystem::path testdataDir();

} // namespace torvane::test
