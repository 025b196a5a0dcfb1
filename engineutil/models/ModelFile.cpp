/*
 * Reads whole model files into malloc memory that passes to the caller on success. ReadModelFile
 * opens by path; ModelFolder lists a model's folder once and finds its companion files in that
 * list without regard to case. Both end in readOpened, which closes the descriptor on success and
 * failure alike.
 */
#include "ModelFile.h"

#include "device/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {
namespace {

std::string withSlashes(const char* path) {
    std::string converted = path;
    std::replace(converted.begin(), converted.end(), '\\', '/');
    return converted;
}

// The name as given first, the case-insensitive lookup only when it misses.
int openForReading(const char* path) {
    int fd = ::open(withSlashes(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    return fd;
}

// read may deliver less than asked, hence the loop. An end of file before size bytes, as when the
// file shrinks meanwhile, counts as failure.
bool readAll(int fd, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

// Reads an open regular file whole and closes it.
bool readOpened(int fd, ModelFileImage& image) {
    image = {};
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
              uint64_t(info.st_size) <= kMaxModelFileSize;
    size_t size = ok ? size_t(info.st_size) : 0;
    // The extra byte keeps an empty file from asking for malloc(0), whose null result would look
    // like lack of memory.
    uint8_t* data = ok ? static_cast<uint8_t*>(std::malloc(size + 1)) : nullptr;
    image.OutOfMemory = ok && !data;
    ok = data && readAll(fd, data, size);
    ::close(fd);
    if (!ok) {
        std::free(data);
        return false;
    }
    image = {data, size};
    return true;
}

} // namespace

bool ReadModelFile(const char* path, ModelFileImage& image) {
    image = {};
    return path && *path && readOpened(openForReading(path), image);
}

ModelFolder::ModelFolder(const char* modelPath) : folder_(withSlashes(modelPath ? modelPath : "")) {
    // "models\a.mdl" leaves "models/".
    folder_.resize(folder_.rfind('/') + 1); // npos + 1: no folder part, the working folder
}

// The listing stays open until here because Read opens files relative to it.
ModelFolder::~ModelFolder() {
    if (listing_)
        ::closedir(listing_);
}

bool ModelFolder::Read(const std::string& path, ModelFileImage& image) {
    // Set before opendir, so a folder that cannot be opened is not tried again.
    if (!listed_) {
        listed_ = true;
        listing_ = ::opendir(folder_.empty() ? "." : folder_.c_str());
        if (listing_)
            while (dirent* entry = ::readdir(listing_))
                names_.emplace_back(entry->d_name);
    }
    std::string wanted = withSlashes(path.c_str());
    std::string name = wanted.substr(std::min(wanted.size(), folder_.size()));
    if (!listing_ || wanted.compare(0, folder_.size(), folder_) != 0 || name.empty() ||
        name.find('/') != std::string::npos)
        return ReadModelFile(path.c_str(), image);
    image = {};
    // An exact match wins over one that differs in case.
    auto found = std::find(names_.begin(), names_.end(), name);
    if (found == names_.end())
        found = std::find_if(names_.begin(), names_.end(),
                             [&](const std::string& entry) { return ::strcasecmp(entry.c_str(), name.c_str()) == 0; });
    return found != names_.end() && readOpened(::openat(::dirfd(listing_), found->c_str(), O_RDONLY | O_CLOEXEC), image);
}

} // namespace qx
