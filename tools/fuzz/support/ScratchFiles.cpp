#include "ScratchFiles.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fuzz {

namespace {

class RunFolder {
public:
    RunFolder() {
        std::error_code error;
        std::string pattern =
            (std::filesystem::temp_directory_path(error) / "torvane-fuzz-XXXXXX").string();
        if (!error && mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~RunFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

const std::filesystem::path& ScratchFolder() {
    static const RunFolder folder;
    return folder.path();
}

std::string WriteScratchInput(const uint8_t* data, size_t size, const char* extension) {
    if (ScratchFolder().empty())
        return {};
    const std::filesystem::path file = ScratchFolder() / (std::string("input") + extension);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return out.good() ? file.string() : std::string();
}

} // namespace fuzz
