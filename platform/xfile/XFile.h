#pragma once

// A DirectX-File-style reader of .x files: the "xof " header, templates, and the tree of
// data objects with their data packed as the templates lay it out. Text, binary and
// compressed (MSZIP) files with 32- or 64-bit floats are read; a bad file is refused whole.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace xfile {

struct Guid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0, Data3 = 0;
    uint8_t Data4[8] = {};
    auto operator<=>(const Guid&) const = default;
};

// One member of a template. Primitive members pack as: WORD 2 bytes, DWORD/SDWORD/FLOAT 4,
// DOUBLE 8, CHAR/UCHAR 1, strings as a pointer (char*) to text the object owns.
struct TemplateMember {
    enum class Kind { Word, DWord, Float, Double, Char, UChar, SWord, SDWord, String, Template };
    Kind Type = Kind::DWord;
    std::string TypeName; // Kind::Template: the template's name
    std::string Name;
    // Array dimensions, outermost first: a constant, or the name of an earlier member.
    struct Dimension {
        uint32_t Constant = 0;
        std::string Member;
        // Found when the template is registered, -1 for none: the member Member names as the
        // declaration reads (the last of that name before this member), and the one whose
        // value gives the count (the last single value of that name before it).
        int32_t NamedMember = -1;
        int32_t SizedBy = -1;
    };
    std::vector<Dimension> Dimensions;
};

struct Template {
    std::string Name;
    Guid Id;
    std::vector<TemplateMember> Members;
    bool Open = false; // may hold child data objects
};

class TemplateRegistry {
public:
    // Registers every template of a block in the .x text or binary format (with or without
    // the "xof " header). Templates already known by name are kept. False when malformed.
    bool RegisterTemplates(std::span<const uint8_t> block, std::string* error = nullptr);
    bool RegisterTemplates(const std::string& text, std::string* error = nullptr);
    // Keeps a template already known by exactly its name; a name differing only in case is
    // another template ("MESH" beside the standard "Mesh"). A new name with a GUID already
    // known and the same member layout is another spelling of that template: the name finds
    // it, and its objects are its. With other members it is a template of its own. False when
    // the name was known, so nothing was added.
    bool Add(Template t);
    // The template of that name; a name no template has exactly matches one regardless of case
    // (files spell "TextureFileName" where the template is "TextureFilename").
    const Template* Find(const std::string& name) const;

    // The standard templates of the .x format, with the skinning, progressive-mesh and
    // extension templates that real files use without declaring them.
    static const std::string& StandardTemplates();
    // A registry holding StandardTemplates().
    static TemplateRegistry Standard();

private:
    friend class File;
    const Template* findExact(const std::string& name) const;
    std::shared_ptr<const Template> findById(const Guid& id) const;
    using Map = std::map<std::string, std::shared_ptr<const Template>>;
    using IdMap = std::map<Guid, std::shared_ptr<const Template>>;
    // A name, whatever its letter case, to the first name in Map order spelled so: a file may
    // name thousands of templates no one knows, each looked up by its objects.
    struct FoldedHash {
        size_t operator()(const std::string& name) const;
    };
    struct FoldedEqual {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using FoldedMap = std::unordered_map<std::string, std::string, FoldedHash, FoldedEqual>;
    static void addFolded(FoldedMap& folded, const std::string& name);
    Map templates_;
    IdMap ids_;
    FoldedMap folded_;
    // Templates shared by registries made from one source and never changed, so a registry
    // per file costs no copy of them.
    std::shared_ptr<const Map> shared_;
    std::shared_ptr<const IdMap> sharedIds_;
    std::shared_ptr<const FoldedMap> sharedFolded_;
};

class DataObject;

// What the objects of one file share for the loaders that bound what a file may make: the
// file's size as stored, before inflating, left to spend, a tally they count per file, and the
// bytes the file may still build (MaxBuiltBytes), which the reader draws on too.
struct FilePurse {
    uint64_t UnspentStoredBytes = 0;
    uint64_t Tally = 0;
    uint64_t UnbuiltBytes = 0;
    bool BuiltTooMuch = false; // something asked for more than was left
};

// A child of a data object: an object of its own, or a reference to a named object.
struct Child {
    std::unique_ptr<DataObject> Object;
    std::string ReferenceName;
    const DataObject* Reference = nullptr; // resolved after the file is read; null if none
};

class DataObject {
public:
    const std::string& GetName() const { return name_; }
    const Template& GetTemplate() const { return *template_; }
    const std::string& GetTypeName() const { return template_->Name; }
    const Guid& GetType() const { return template_->Id; }
    std::span<const uint8_t> GetData() const { return data_; }
    const std::vector<Child>& Children() const { return children_; }
    // Spends bytes of the file as stored (before inflating) on what the object counts but does
    // not give, such as the materials a list counts beyond those it holds: no byte of the file
    // pays for their memory. All objects of a file spend from one purse, the file's stored
    // size, so that neither compression nor one more list multiplies what a file may claim.
    // False, spending nothing, when fewer bytes are left.
    bool SpendStoredBytes(uint64_t bytes) const;
    // Counts `count` on a tally all objects of the file share, for what a loader bounds per
    // file whichever object asks (the mesh loader counts there the materials that lists count
    // beyond their meshes' triangles). False, counting nothing, when the tally would pass
    // `limit`.
    bool CountOnFileTally(uint64_t count, uint64_t limit) const;
    // Draws `bytes`, what a loader is about to build of the object (its records, meshes and the
    // copies made on the way), on what the file may build, before building it. All objects of
    // a file and the reader itself draw on one allowance, MaxBuiltBytes of its stored size.
    // False, drawing nothing, when less is left: the file is to be refused, as the reader
    // refuses it (kBuildsBeyondItsSize), and BuiltTooMuch() says so from then on.
    bool ChargeBuilt(uint64_t bytes) const;
    bool BuiltTooMuch() const { return purse_ && purse_->BuiltTooMuch; }

private:
    friend class Parser;
    std::string name_;
    const Template* template_ = nullptr;
    std::vector<uint8_t> data_;
    std::vector<std::unique_ptr<std::string>> strings_; // what the string members point at
    std::vector<Child> children_;
    FilePurse* purse_ = nullptr; // the file's; the file outlives its objects
};

enum class Format { Text, Binary };

struct Header {
    int Major = 0, Minor = 0;
    Format Encoding = Format::Text;
    bool Compressed = false;
    int FloatBits = 32;
};

class File {
public:
    // Reads a whole file image. Templates the file declares join `templates`.
    static std::unique_ptr<File> Read(std::span<const uint8_t> image, TemplateRegistry& templates,
                                      std::string* error = nullptr);
    static std::unique_ptr<File> ReadFile(const std::string& path, TemplateRegistry& templates,
                                          std::string* error = nullptr);

    const Header& GetHeader() const { return header_; }
    // The top-level data objects in file order; objects of unknown templates are left out.
    const std::vector<std::unique_ptr<DataObject>>& Objects() const { return objects_; }
    // The templates of the data objects left out, at any depth: each name once, in file order,
    // with the number of its objects.
    struct Skipped {
        std::string TemplateName;
        int Count = 0;
    };
    const std::vector<Skipped>& SkippedObjects() const { return skipped_; }

private:
    friend class Parser;
    Header header_;
    std::vector<std::unique_ptr<DataObject>> objects_;
    std::vector<Skipped> skipped_;
    FilePurse purse_;
    // What the objects point at.
    std::vector<std::shared_ptr<const Template>> templates_;
    std::shared_ptr<const TemplateRegistry::Map> sharedTemplates_;
};

// Reads the 16-byte header; false for anything that is not an "xof " file we can read.
bool ReadHeader(std::span<const uint8_t> image, Header& header);

// Inflates the MSZIP blocks of a compressed file body (after the 16-byte header) into the
// uncompressed image, header included. False when a block is malformed or its size lies.
bool Decompress(std::span<const uint8_t> image, std::vector<uint8_t>& out, std::string* error);

// Nesting of data objects and template members deeper than this refuses the file.
constexpr int kMaxDepth = 64;
// A compressed file inflates to at most this many times its stored size; deflate cannot
// reach more, so a larger claim refuses the file.
constexpr uint64_t kMaxInflation = 1100;

// References ("{ name }") a file may give; more refuse it while it is read. A reference holds
// some 50 bytes (up to 150 while its list grows) and takes at least three to write, so a plain
// file pays for its references with its own bytes and never comes near the bound; only
// inflating makes them cheap, some 200 to a stored byte. Any file may give kReferencesAnyFile
// (a compressed list that gives by reference the 131,072 materials the mesh loader allows
// beyond its triangles takes some 800 bytes), and for each byte it stores as many more as hold
// what that byte may inflate to: a file whose references take 50 inflated bytes or more each
// (an animation's take some 95) is read whatever its compression.
constexpr uint64_t kReferencesAnyFile = uint64_t(1) << 18;
constexpr uint64_t kReferencesPerStoredByte = kMaxInflation / 50;
constexpr uint64_t MaxReferences(uint64_t storedBytes) {
    return kReferencesAnyFile + kReferencesPerStoredByte * storedBytes;
}

// The bytes a file may build: what the reader holds of its objects (the objects, their data and
// strings, the templates it declares, the names of templates no one knows) and what the loaders
// make of them (frames, meshes, animations, skins and the copies made on the way), each drawn
// before it is made; more refuse the file (kBuildsBeyondItsSize), the reader's references and
// the materials a mesh loader counts having bounds of their own. Nothing is drawn at more than
// some 250 bytes for each byte it takes to write (a frame "F{}" some 670 of 3, a fan's triangle
// some 270 of 2), so a plain file never comes near the bound; only inflating makes objects
// cheap, up to some 90 KB held for a stored byte. Any file may build kBuiltAnyFile, and for each
// byte it stores as much as that byte may inflate to: a file whose objects hold no more than
// they take to write once inflated is read whatever its compression.
constexpr uint64_t kBuiltAnyFile = uint64_t(32) << 20;
constexpr uint64_t kBuiltPerStoredByte = kMaxInflation;
constexpr uint64_t MaxBuiltBytes(uint64_t storedBytes) {
    return kBuiltAnyFile + kBuiltPerStoredByte * storedBytes;
}
constexpr const char* kBuildsBeyondItsSize = "more than a file of its size may build";

} // namespace xfile
