#pragma once

// Materials of text maps (TextMapMaterials.cpp): what the .mtr texts say of the materials a
// map names, and the textures one load makes of them.
#include "device/Log.h"
#include "resources/Textures.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qx {

// A material's map names hold at most this many characters (the record's field); a longer
// one is cut, so that materials sharing one body cannot each copy a text of any length.
constexpr size_t kMapNameField = 255;

// What a material's body names; empty where it names nothing.
struct MaterialMaps {
    std::string Diffuse, Specular, Bump;
};

// The bodies of the materials a load names: each from the first material text naming the
// material, just past the "{" that follows the name.
class MaterialBodies {
public:
    // The texts are searched for the names when a first body is asked for: a load whose
    // materials were all made before reads none of them.
    explicit MaterialBodies(std::vector<std::string> names);
    ~MaterialBodies();
    MaterialMaps Of(const std::string& name);

private:
    class Occurrences;
    class Text;
    std::vector<std::string> names_;
    std::unique_ptr<Occurrences> occurrences_;
    std::vector<std::unique_ptr<Text>> texts_; // per material text, indexed when first read
};

// The textures one load makes of its materials' map names. Each name is looked for once, a
// file however its name spells it is read once (later spellings share its picture through the
// texture table), each folder is listed once, and the problems are told once, at the end: a
// map may name thousands of broken pictures. A texture memory runs out for is left out.
class MapTextures {
public:
    // directory: what the names are relative to; caller: the export, for the lines.
    MapTextures(std::string directory, const char* caller);

    // The texture id of a map name (name and suffix), 0 when it could not be made.
    int32_t Named(const std::string& name, const char* suffix = "");
    // One line for each kind of problem the names met.
    void TellProblems() const;

private:
    // A file read in this load: the path it was first read by, and the texture made of it.
    struct Made {
        std::string Path;
        int32_t Id = 0;
    };

    using FileId = std::pair<dev_t, ino_t>;
    using Listing = std::unordered_set<std::string>; // a folder's names in lower case
    // A folder as a path names it: absent (the path names nothing), listed, or neither (its
    // paths are looked for one by one).
    struct Folder {
        bool Absent = false;
        const Listing* Names = nullptr;
    };

    int32_t load(const std::string& path);
    bool tableHolds(const std::string& path);
    bool surelyMissing(const std::string& path);
    Folder readFolder(const std::string& folder);
    static std::unique_ptr<Listing> listing(const std::string& folder);
    int32_t fromFile(const std::string& file, const std::string& name);

    std::string directory_;
    const char* caller_;
    std::unordered_map<std::string, int32_t> byName_;
    std::map<FileId, Made> byFile_;
    std::map<FileId, std::unique_ptr<Listing>> listings_; // null: the folder cannot be listed
    std::unordered_map<std::string, Folder> folders_;     // by the name a path gives
    std::optional<std::unordered_set<std::string>> tableFiles_; // in lower case
    ProblemTally missing_, tooLong_;
    TextureFileProblems pictures_;
};

} // namespace qx
