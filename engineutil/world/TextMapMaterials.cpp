#include "TextMapMaterials.h"

#include "TextMaps.h"

#include "device/Paths.h"
#include "resources/Textures.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <string_view>

namespace qx {

namespace {

// Where a name first occurs in the material texts: the file's position in MaterialFiles, -1
// for none, and the name's first character in it.
struct Occurrence {
    int32_t File = -1;
    size_t At = 0;
};

Occurrence firstOccurrence(const std::string& name) {
    for (const D3_MaterialFile& file : TheTextMaps.MaterialFiles)
        if (const size_t found = file.Text.find(name); found != std::string::npos)
            return {file.Index, found};
    return {};
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A run of a text: where it starts and how long it is; npos where a body gives nothing.
struct Span {
    size_t At = std::string_view::npos, Length = 0;
    bool Set() const { return At != std::string_view::npos; }
};

// What a body gives from one of its lines on to its end; the last line naming a map wins.
struct BodyMaps {
    Span Diffuse, Specular, Bump;
};

// The keys a body's line may begin with, and where each puts its map.
constexpr struct {
    std::string_view Key;
    Span BodyMaps::*Map;
} kKeys[] = {{"diffusemap", &BodyMaps::Diffuse},
             {"specularmap", &BodyMaps::Specular},
             {"bumpmap", &BodyMaps::Bump}};

} // namespace

// The first occurrences of many names in the material texts, found in one pass over them
// (Aho-Corasick): a map may name thousands of materials, and looking for each through every
// text would cost the names times the texts.
class MaterialBodies::Occurrences {
public:
    explicit Occurrences(const std::vector<std::string>& names) : nodes_(1) {
        for (const std::string& name : names)
            if (slots_.emplace(name, places_.size()).second) {
                places_.emplace_back();
                add(name, int32_t(places_.size() - 1));
            }
        link();
        for (const D3_MaterialFile& file : TheTextMaps.MaterialFiles)
            scan(file);
    }

    Occurrence Of(const std::string& name) const {
        auto slot = slots_.find(name);
        return slot == slots_.end() ? firstOccurrence(name) : places_[slot->second];
    }

private:
    struct Node {
        std::vector<std::pair<uint8_t, int32_t>> Children;
        int32_t Fail = 0;
        int32_t Output = -1; // the nearest node down the fail links that ends a name
        int32_t Name = -1;   // the name ending here
        int32_t Depth = 0;
    };

    int32_t child(int32_t node, uint8_t c) const {
        auto edge = edges_.find(uint64_t(node) << 8 | c);
        return edge == edges_.end() ? -1 : edge->second;
    }

    void add(const std::string& name, int32_t slot) {
        int32_t node = 0;
        for (char text : name) {
            const uint8_t c = uint8_t(text);
            int32_t next = child(node, c);
            if (next < 0) {
                next = int32_t(nodes_.size());
                nodes_.push_back({{}, 0, -1, -1, nodes_[size_t(node)].Depth + 1});
                nodes_[size_t(node)].Children.emplace_back(c, next);
                edges_.emplace(uint64_t(node) << 8 | c, next);
            }
            node = next;
        }
        nodes_[size_t(node)].Name = slot;
    }

    // Fail links breadth first: the longest proper suffix of a node's text that is a node.
    void link() {
        std::vector<int32_t> queue{0};
        for (size_t q = 0; q < queue.size(); ++q) {
            const int32_t node = queue[q];
            for (const auto& [c, next] : nodes_[size_t(node)].Children) {
                int32_t fail = nodes_[size_t(node)].Fail;
                while (node != 0 && fail != 0 && child(fail, c) < 0)
                    fail = nodes_[size_t(fail)].Fail;
                const int32_t target = node == 0 ? 0 : std::max(child(fail, c), 0);
                Node& n = nodes_[size_t(next)];
                n.Fail = target;
                n.Output =
                    nodes_[size_t(target)].Name >= 0 ? target : nodes_[size_t(target)].Output;
                queue.push_back(next);
            }
        }
    }

    // Marks each name where it first ends. A name found before has had every name that ends
    // it found too, so the walk down the outputs stops there.
    void scan(const D3_MaterialFile& file) {
        if (nodes_[0].Name >= 0 && places_[size_t(nodes_[0].Name)].File < 0)
            places_[size_t(nodes_[0].Name)] = {file.Index, 0}; // the empty name
        int32_t node = 0;
        for (size_t i = 0; i < file.Text.size(); ++i) {
            const uint8_t c = uint8_t(file.Text[i]);
            while (node != 0 && child(node, c) < 0)
                node = nodes_[size_t(node)].Fail;
            node = std::max(child(node, c), 0);
            for (int32_t out = nodes_[size_t(node)].Name >= 0 ? node : nodes_[size_t(node)].Output;
                 out > 0; out = nodes_[size_t(out)].Output) {
                Occurrence& place = places_[size_t(nodes_[size_t(out)].Name)];
                if (place.File >= 0)
                    break;
                place = {file.Index, i + 1 - size_t(nodes_[size_t(out)].Depth)};
            }
        }
    }

    std::vector<Node> nodes_;
    std::unordered_map<uint64_t, int32_t> edges_; // node << 8 | byte -> node
    std::unordered_map<std::string, size_t> slots_;
    std::vector<Occurrence> places_;
};

// One material text, read as bodies: from a body's "{" on, after blanks and one comment, a
// "}" ends it, a "{" opens a stage passed over to its "}", and any other line is a key and its
// value. Bodies may start anywhere and need not close, so that a line, a stage or a comment
// could be read once for each body before it: every step here is a look-up in where the
// text's braces, line ends, comment ends and words are, and what a body gives from one of its
// lines to its end is kept, so each line is read once, however many bodies run over it.
class MaterialBodies::Text {
public:
    explicit Text(std::string_view text) : text_(text) {
        std::vector<size_t> open;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '{') {
                open.push_back(braces_.size());
                braces_.push_back(i);
                blockEnds_.push_back(text.size()); // until its "}" is met
            } else if (c == '}' && !open.empty()) {
                blockEnds_[open.back()] = i + 1;
                open.pop_back();
            } else if (c == '\n') {
                lineEnds_.push_back(i);
            } else if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
                commentEnds_.push_back(i);
            }
            if (!isSpace(c) && (i == 0 || isSpace(text[i - 1])))
                wordStarts_.push_back(i);
            if (!isSpace(c) && (i + 1 == text.size() || isSpace(text[i + 1])))
                wordEnds_.push_back(i + 1);
        }
    }

    // The body after the first "{" at or after from; nothing when there is none.
    MaterialMaps BodyAfter(size_t from) {
        auto brace = std::lower_bound(braces_.begin(), braces_.end(), from);
        if (brace == braces_.end())
            return {};
        const BodyMaps given = read(*brace + 1);
        return {value(given.Diffuse), value(given.Specular), value(given.Bump)};
    }

private:
    // A line of a body that names a map: which, and the value; or the stage or other line
    // that runs to next.
    struct Line {
        size_t Start = 0, Next = 0;
        Span BodyMaps::*Map = nullptr;
        Span Value;
    };

    BodyMaps read(size_t at) {
        std::vector<Line> lines; // those not read before, in order
        BodyMaps rest;
        for (;;) {
            const size_t start = skipBlanks(at);
            if (start >= text_.size() || text_[start] == '}')
                break;
            if (auto known = read_.find(start); known != read_.end()) {
                rest = known->second;
                break;
            }
            lines.push_back(line(start));
            at = lines.back().Next;
        }
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            if (line->Map && !(rest.*line->Map).Set())
                rest.*line->Map = line->Value;
            read_.emplace(line->Start, rest);
        }
        return rest;
    }

    Line line(size_t start) const {
        Line line{start, 0, nullptr, {}};
        if (text_[start] == '{') {
            const auto brace = std::lower_bound(braces_.begin(), braces_.end(), start);
            line.Next = blockEnds_[size_t(brace - braces_.begin())];
            return line;
        }
        const size_t wordEnd = *std::upper_bound(wordEnds_.begin(), wordEnds_.end(), start);
        line.Next = lineEnd(wordEnd);
        const std::string_view word = text_.substr(start, wordEnd - start);
        for (const auto& key : kKeys)
            if (word == key.Key) {
                size_t value = wordEnd;
                while (value < line.Next && (text_[value] == ' ' || text_[value] == '\t'))
                    ++value;
                line.Map = key.Map;
                line.Value = {value, trimmedEnd(value, line.Next) - value};
            }
        return line;
    }

    // Blanks and line ends, one comment, blanks and line ends again.
    size_t skipBlanks(size_t at) const {
        at = nextNonBlank(at);
        if (text_.substr(at).starts_with("//")) {
            at = std::min(lineEnd(at) + 1, text_.size());
        } else if (text_.substr(at).starts_with("/*")) {
            auto end = std::lower_bound(commentEnds_.begin(), commentEnds_.end(), at);
            at = end == commentEnds_.end() ? text_.size() : *end + 2;
        }
        return nextNonBlank(at);
    }

    size_t nextNonBlank(size_t at) const {
        if (at >= text_.size() || !isSpace(text_[at]))
            return std::min(at, text_.size());
        auto word = std::lower_bound(wordStarts_.begin(), wordStarts_.end(), at);
        return word == wordStarts_.end() ? text_.size() : *word;
    }

    // The "\n" at or after at, else the text's end.
    size_t lineEnd(size_t at) const {
        auto end = std::lower_bound(lineEnds_.begin(), lineEnds_.end(), at);
        return end == lineEnds_.end() ? text_.size() : *end;
    }

    // The end of from .. end without its trailing blanks and line ends.
    size_t trimmedEnd(size_t from, size_t end) const {
        auto word = std::upper_bound(wordEnds_.begin(), wordEnds_.end(), end);
        return word == wordEnds_.begin() ? from : std::max(from, *std::prev(word));
    }

    std::string value(Span span) const {
        return span.Set() ? std::string(text_.substr(span.At, std::min(span.Length, kMapNameField)))
                          : std::string();
    }

    std::string_view text_;
    std::vector<size_t> braces_, blockEnds_; // each "{" and the end of its block
    std::vector<size_t> lineEnds_, commentEnds_, wordStarts_, wordEnds_;
    std::unordered_map<size_t, BodyMaps> read_; // by a line's start: what the body gives from it
};

MaterialBodies::MaterialBodies(std::vector<std::string> names)
    : names_(std::move(names)), texts_(TheTextMaps.MaterialFiles.size()) {}

MaterialBodies::~MaterialBodies() = default;

MaterialMaps MaterialBodies::Of(const std::string& name) {
    if (!occurrences_)
        occurrences_ = std::make_unique<Occurrences>(names_);
    const Occurrence at = occurrences_->Of(name);
    if (at.File < 0)
        return {};
    std::unique_ptr<Text>& text = texts_[size_t(at.File)];
    if (!text)
        text = std::make_unique<Text>(TheTextMaps.MaterialFiles[size_t(at.File)].Text);
    return text->BodyAfter(at.At + name.size());
}

MapTextures::MapTextures(std::string directory, const char* caller)
    : directory_(std::move(directory)), caller_(caller) {}

void MapTextures::TellProblems() const {
    missing_.Tell("TEXTURE FACTORY 2 : TextureFactory_LoadTexture : Couldn't load the texture %s "
                  "because it hasn't been found.",
                  missing_.First());
    tooLong_.Tell("D3 MAP : %s : a texture path too long for the texture table, not loaded => %s",
                  caller_, tooLong_.First());
    pictures_.Tell();
}

int32_t MapTextures::Named(const std::string& name, const char* suffix) {
    std::string path;
    try {
        auto [known, added] = byName_.emplace(name + suffix, 0);
        if (added) {
            path = directory_ + known->first;
            known->second = load(path);
        }
        return known->second;
    } catch (const std::bad_alloc&) {
        pictures_.OutOfMemory.Note(path.empty() ? name.c_str() : path.c_str());
        return 0;
    }
}

int32_t MapTextures::load(const std::string& path) {
    struct stat file;
    if (surelyMissing(path) || !FileExists(path.c_str()) ||
        ::stat(ResolvePath(path.c_str()).c_str(), &file) != 0) {
        if (tableHolds(path))
            return fromFile(path, path);
        missing_.Note(path.c_str());
        return 0;
    }
    // The table keeps a file's name in a field of this size: it would not find a longer one
    // again, and would read the file anew each time.
    if (path.size() >= sizeof(TextureSlot::FileName)) {
        tooLong_.Note(path.c_str());
        return 0;
    }
    auto [made, added] = byFile_.emplace(std::make_pair(file.st_dev, file.st_ino), Made{path, 0});
    if (added)
        return made->second.Id = fromFile(path, path);
    if (tableHolds(path))
        return fromFile(path, path);
    // The same file under another name: a record of that name on the picture read before.
    return made->second.Id ? fromFile(made->second.Path, path) : 0;
}

// Whether the texture table holds a texture read from a file of that name: the table finds it
// by its name alone, whether the file is there or not. The names are gathered once, when a
// first name needs them: looking through the table for each would cost the names a load looks
// for times the table.
bool MapTextures::tableHolds(const std::string& path) {
    if (!tableFiles_) {
        // Kept only whole: a part would tell files the table holds as missing.
        std::unordered_set<std::string> files;
        TextureInfo info;
        for (int32_t id = 1; id < TextureFactory_GetCount(); ++id) {
            TextureFactory_GetTextureInfo(id, &info);
            if (info.Exists)
                files.insert(LowerCaseName(info.FileName));
        }
        tableFiles_ = std::move(files);
    }
    return tableFiles_->count(LowerCaseName(path.c_str())) != 0;
}

// Whether the path surely names no file: its folder does not exist, or holds no entry of its
// name in any case (as ResolvePath looks for it). A map may name thousands of files that are
// not there, and looking for each would walk and list its folder again.
bool MapTextures::surelyMissing(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    if (!*name || std::string_view(name) == "." || std::string_view(name) == "..")
        return false;
    std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    auto known = folders_.find(folder);
    if (known == folders_.end())
        known = folders_.emplace(folder, readFolder(folder)).first;
    const Folder& found = known->second;
    return found.Absent || (found.Names && !found.Names->count(LowerCaseName(name)));
}

// The folder found as ResolvePath finds a path's folder, listed once however many names reach
// it.
MapTextures::Folder MapTextures::readFolder(const std::string& folder) {
    const std::string resolved = ResolvePath(folder.c_str());
    struct stat info;
    if (::stat(resolved.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {true, nullptr};
    const FileId id{info.st_dev, info.st_ino};
    auto listed = listings_.find(id);
    if (listed == listings_.end())
        listed = listings_.emplace(id, listing(resolved)).first;
    return {false, listed->second.get()};
}

// A folder's names, whole; null when it cannot be listed. Kept only whole: a part would tell
// the files it lacks as missing.
std::unique_ptr<MapTextures::Listing> MapTextures::listing(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return nullptr;
    auto names = std::make_unique<Listing>();
    while (const dirent* entry = ::readdir(dir.get()))
        names->insert(LowerCaseName(entry->d_name));
    return names;
}

int32_t MapTextures::fromFile(const std::string& file, const std::string& name) {
    return LoadTextureFile(file.c_str(), name.c_str(), -1, -1, 0, 0, pictures_);
}

} // namespace qx
