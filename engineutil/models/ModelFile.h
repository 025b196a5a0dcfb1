#pragma once

// Whole model files read into one owned block, as the actor loaders keep them.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// Capped so a name that leads to a huge file cannot take the memory.
constexpr size_t kMaxModelFileSize = size_t(256) << 20;

struct ModelFileImage {
    uint8_t* Data = nullptr; // malloc'd, owned by the caller once read
    size_t Size = 0;
    bool OutOfMemory = false; // why a read failed, when it was for want of memory for the image
};

// Reads the file (Windows-style and wrongly cased names resolved) in one call. False when it
// cannot be opened or read, is larger than the cap, or finds no memory; nothing is then
// allocated.
bool ReadModelFile(const char* path, ModelFileImage& image);

// The folder of a model, listed once, for a loader that reads several files beside the model:
// each name is found in the listing (the exact name, else the first entry matching it ignoring
// case) and opened relative to the folder, so a companion costs no path walk and a missing one
// no file-system call at all. The folder is listed on the first read.
class ModelFolder {
public:
    explicit ModelFolder(const char* modelPath);
    ~ModelFolder();
    ModelFolder(const ModelFolder&) = delete;
    ModelFolder& operator=(const ModelFolder&) = delete;

    // ReadModelFile for a path; a path outside the listed folder is read as ReadModelFile does.
    bool Read(const std::string& path, ModelFileImage& image);

private:
    std::string folder_; // as the model path names it, with "/" separators and a trailing one
    bool listed_ = false;
    DIR* listing_ = nullptr; // stays open: companions are opened relative to it
    std::vector<std::string> names_;
};

} // namespace qx
