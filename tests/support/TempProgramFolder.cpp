/*
 * Makes a uniquely named folder under the system's temporary directory, resolves relative paths
 * against it, and deletes the whole tree with the object.
 */
#include "TempProgramFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace torvane::test {

TempProgramFolder::TempProgramFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvane-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real name only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary program folder");
    path_ = pattern;
}

TempProgramFolder::~TempProgramFolder() {
    // The error_code overload reports a failed removal without throwing, which would end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempProgramFolder::write(std::string_view relativePath, std::string_view bytes) const {
    auto file = path_ / relativePath;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempProgramFolder::read(std::string_view relativePath) const {
    // A file that cannot be opened reads as an empty string; exists() tells it from an empty file.
    std::ifstream in(path_ / relativePath, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool TempProgramFolder::exists(std::string_view relativePath) const {
    return std::filesystem::exists(path_ / relativePath);
}

std::filesystem::path testdataDir() {
#ifdef TORVANE_TESTDATA_DIR
    std::filesystem::path dir = TORVANE_TESTDATA_DIR;
    if (std::filesystem::is_directory(dir))
        return dir;
#endif
    return {};
}

} // namespace torvane::test
