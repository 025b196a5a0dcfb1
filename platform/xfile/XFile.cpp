#include "XFile.h"

#include "Lexer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace xfile {

bool ReadHeader(std::span<const uint8_t> image, Header& header) {
    if (image.size() < 16 || std::memcmp(image.data(), "xof ", 4) != 0)
        return false;
    auto field = [&](size_t at) { return std::string(reinterpret_cast<const char*>(image.data()) + at, 4); };
    std::string version = field(4), format = field(8), floats = field(12);
    if (version != "0302" && version != "0303")
        return false;
    header.Major = 3;
    header.Minor = version == "0302" ? 2 : 3;
    if (format == "txt ")
        header = {header.Major, header.Minor, Format::Text, false, 32};
    else if (format == "bin ")
        header = {header.Major, header.Minor, Format::Binary, false, 32};
    else if (format == "tzip")
        header = {header.Major, header.Minor, Format::Text, true, 32};
    else if (format == "bzip")
        header = {header.Major, header.Minor, Format::Binary, true, 32};
    else
        return false;
    if (floats == "0064")
        header.FloatBits = 64;
    else if (floats != "0032")
        return false;
    return true;
}

// Template declarations read before, by their exact bytes: files repeat the standard
// templates' declarations, and bytes once read into a template need no second reading. The
// bytes are those after the "template" keyword up to and with the closing brace, whose
// reading looks at nothing beyond them.
class DeclarationCache {
public:
    // The template the bytes at the start of rest declare, with their length, when known.
    std::shared_ptr<const Template> Find(const Lexer& lex, std::span<const uint8_t> rest, size_t& length) {
        if (rest.size() < kPrefix)
            return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(key(lex, rest));
        for (size_t e = 0; it != entries_.end() && e < it->second.size(); ++e) {
            const Entry& entry = it->second[e];
            if (entry.Bytes.size() <= rest.size() &&
                std::memcmp(entry.Bytes.data(), rest.data(), entry.Bytes.size()) == 0) {
                length = entry.Bytes.size();
                return entry.Declared;
            }
        }
        return nullptr;
    }

    void Add(const Lexer& lex, std::span<const uint8_t> declaration, const Template& t) {
        if (declaration.size() < kPrefix)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        // Bounded, so files made of ever new declarations cannot grow it without end, and each
        // key holds a few, so that declarations beginning alike are not all compared with each.
        if (bytes_ + declaration.size() > kMaxBytes)
            return;
        std::vector<Entry>& alike = entries_[key(lex, declaration)];
        if (alike.size() >= kMostAlike)
            return;
        bytes_ += declaration.size();
        alike.push_back(
            {std::string(declaration.begin(), declaration.end()), std::make_shared<const Template>(t)});
    }

private:
    static constexpr size_t kPrefix = 32;
    static constexpr size_t kMaxBytes = size_t(256) << 10;
    static constexpr size_t kMostAlike = 4;
    struct Entry {
        std::string Bytes;
        std::shared_ptr<const Template> Declared;
    };
    static std::string key(const Lexer& lex, std::span<const uint8_t> bytes) {
        std::string k(reinterpret_cast<const char*>(bytes.data()), kPrefix);
        k += char(lex.GetFormat() == Format::Text ? 't' : 'b');
        k += char(lex.FloatBits());
        return k;
    }
    std::mutex mutex_;
    std::unordered_map<std::string, std::vector<Entry>> entries_;
    size_t bytes_ = 0;
};

DeclarationCache& declarations() {
    static DeclarationCache cache;
    return cache;
}

// What the reader holds, as drawn on what a file may build: each allocation costs the allocator
// some 16 bytes beside what it gives, and a list growing item by item holds up to three times
// what it fills while it moves into twice the room, so an item of one is drawn three times.
constexpr uint64_t kAllocation = 16;
constexpr uint64_t kListItem = 3;

// The bytes a string holds beyond itself: none while short enough to live inside it.
uint64_t heapBytes(const std::string& text) {
    return text.size() < sizeof(std::string) / 2 ? 0 : text.size() + 1 + kAllocation;
}

// An object kept, with its place among its parent's children or the file's objects.
constexpr uint64_t kObjectBytes = sizeof(DataObject) + kAllocation;
constexpr uint64_t kChildBytes = kListItem * sizeof(Child);
constexpr uint64_t kTopLevelBytes = kListItem * sizeof(std::unique_ptr<DataObject>);
// A string member's text, beside the pointer its data packs: the string and its place in the
// object's list of them.
constexpr uint64_t kStringBytes = sizeof(std::string) + kAllocation + kListItem * sizeof(void*);
// A template registered: the template, shared, and a node in each of the registry's three
// indexes (by name, by GUID, by name whatever its case), each with a name or two.
constexpr uint64_t kTemplateBytes = sizeof(Template) + 2 * kAllocation +
                                    3 * (kAllocation + 4 * sizeof(void*) + 2 * sizeof(std::string));
// A template member, in its template's list, and each array dimension in the member's.
constexpr uint64_t kMemberBytes = kListItem * sizeof(TemplateMember);
constexpr uint64_t kDimensionBytes = kListItem * sizeof(TemplateMember::Dimension) + kAllocation;
// A template that objects are left out for, named once in the file's list and index of them.
constexpr uint64_t kSkippedBytes =
    kListItem * sizeof(File::Skipped) + kAllocation + 4 * sizeof(void*) + sizeof(std::string);

uint64_t memberBytes(const TemplateMember& m) {
    uint64_t bytes = kMemberBytes + heapBytes(m.Name) + heapBytes(m.TypeName);
    for (const TemplateMember::Dimension& d : m.Dimensions)
        bytes += kDimensionBytes + heapBytes(d.Member);
    return bytes;
}

uint64_t templateBytes(const Template& t) {
    uint64_t bytes = kTemplateBytes + 3 * heapBytes(t.Name);
    for (const TemplateMember& m : t.Members)
        bytes += memberBytes(m);
    return bytes;
}

// Draws `bytes` on what the file may build; false, drawing nothing, when less is left.
bool drawBuilt(FilePurse& purse, uint64_t bytes) {
    if (bytes > purse.UnbuiltBytes) {
        purse.BuiltTooMuch = true;
        return false;
    }
    purse.UnbuiltBytes -= bytes;
    return true;
}

// Reads templates and data objects from one token stream.
class Parser {
public:
    // A template block (no purse) holds no data objects, so it gives no references.
    Parser(Lexer& lexer, TemplateRegistry& templates, FilePurse* purse = nullptr,
           uint64_t maxReferences = 0)
        : lex_(lexer), templates_(templates), purse_(purse), maxReferences_(maxReferences) {}

    bool ReadAll(File* file) {
        for (;;) {
            Lexeme l = lex_.Next();
            switch (l.Type) {
            case Token::End:
                return true;
            case Token::Template:
                if (!readTemplate())
                    return false;
                break;
            case Token::Name: {
                std::unique_ptr<DataObject> object;
                if (!file)
                    return fail("data object in a template block");
                if (!readObject(l.Text, 0, object))
                    return false;
                if (object)
                    file->objects_.push_back(std::move(object));
                break;
            }
            case Token::Semicolon:
            case Token::Comma:
                break;
            default:
                return fail("expected a template or a data object");
            }
        }
    }

    std::string Error() const { return lex_.Error().empty() ? error_ : lex_.Error(); }
    std::vector<File::Skipped> TakeSkipped() { return std::move(skipped_); }

    static void ResolveReferences(File& file) {
        std::unordered_map<std::string, const DataObject*> named;
        auto collect = [&](auto&& self, const DataObject& o) -> void {
            if (!o.name_.empty())
                named.emplace(o.name_, &o);
            for (const Child& c : o.children_)
                if (c.Object)
                    self(self, *c.Object);
        };
        for (auto& o : file.objects_)
            collect(collect, *o);
        auto resolve = [&](auto&& self, DataObject& o) -> void {
            for (Child& c : o.children_) {
                if (c.Object)
                    self(self, *c.Object);
                else if (auto it = named.find(c.ReferenceName); it != named.end())
                    c.Reference = it->second;
            }
        };
        for (auto& o : file.objects_)
            resolve(resolve, *o);
    }

private:
    bool fail(const char* why) {
        if (error_.empty())
            error_ = why;
        return false;
    }

    bool expect(Token t, const char* why) {
        return lex_.Next().Type == t || fail(why);
    }

    // Draws what the reader is about to hold on what the file may build, before holding it. A
    // template block read outside a file builds nothing of one.
    bool charge(uint64_t bytes) {
        return !purse_ || drawBuilt(*purse_, bytes) || fail(kBuildsBeyondItsSize);
    }

    // Gives back what was drawn for what the reader no longer holds.
    void giveBack(uint64_t bytes) {
        if (purse_)
            purse_->UnbuiltBytes += bytes;
    }

    static bool primitive(Token t, TemplateMember::Kind& kind) {
        using K = TemplateMember::Kind;
        switch (t) {
        case Token::Word: kind = K::Word; return true;
        case Token::DWord: kind = K::DWord; return true;
        case Token::Float: kind = K::Float; return true;
        case Token::Double: kind = K::Double; return true;
        case Token::Char: kind = K::Char; return true;
        case Token::UChar: kind = K::UChar; return true;
        case Token::SWord: kind = K::SWord; return true;
        case Token::SDWord: kind = K::SDWord; return true;
        case Token::LPStr: case Token::CString: case Token::Unicode: kind = K::String; return true;
        default: return false;
        }
    }

    bool readTemplate() {
        const bool cached = lex_.BetweenTokens();
        const std::span<const uint8_t> start = lex_.Rest();
        size_t length = 0;
        if (auto known = cached ? declarations().Find(lex_, start, length) : nullptr) {
            lex_.Skip(length);
            // A declaration the cache holds is short, so what it registers is drawn after.
            return charge(keep(*known));
        }
        // A declaration is drawn on as it is read; what the registry does not keep of it (all
        // of one whose name is known, the members of another spelling of a known template) is
        // given back, so that a file may declare a template again as often as it likes.
        Template t;
        if (!charge(kTemplateBytes) || !readDeclaration(t))
            return false;
        if (cached && lex_.BetweenTokens())
            declarations().Add(lex_, start.first(start.size() - lex_.Rest().size()), t);
        const uint64_t read = templateBytes(t);
        giveBack(read - keep(std::move(t)));
        return true;
    }

    // Registers a declaration; what the registry keeps of it.
    uint64_t keep(Template t) {
        const std::string name = t.Name;
        if (!templates_.Add(std::move(t)))
            return 0;
        const Template* kept = templates_.Find(name);
        return kept && kept->Name == name ? templateBytes(*kept)
                                          : kTemplateBytes + 3 * heapBytes(name);
    }

    // A template's name, GUID and members, after its "template" keyword.
    bool readDeclaration(Template& t) {
        Lexeme name = lex_.Next();
        if (name.Type != Token::Name || !expect(Token::OBrace, "template without '{'"))
            return fail("malformed template");
        t.Name = name.Text;
        if (!charge(3 * heapBytes(t.Name)))
            return false;
        Lexeme id = lex_.Next();
        if (id.Type != Token::GuidValue)
            return fail("template without GUID");
        t.Id = id.Id;
        for (;;) {
            Lexeme l = lex_.Next();
            if (l.Type == Token::CBrace)
                break;
            if (l.Type == Token::OBracket) {
                // "[...]" opens the template; a list of names restricts it, which we
                // treat as open: the loader decides what children it wants.
                t.Open = true;
                for (int guard = 0;; ++guard) {
                    Lexeme r = lex_.Next();
                    if (r.Type == Token::CBracket)
                        break;
                    if (r.Type == Token::End || r.Type == Token::Error || guard > 1024)
                        return fail("unterminated template restriction");
                }
                continue;
            }
            TemplateMember m;
            bool isArray = l.Type == Token::Array;
            if (isArray)
                l = lex_.Next();
            if (!primitive(l.Type, m.Type)) {
                if (l.Type != Token::Name)
                    return fail("malformed template member");
                m.Type = TemplateMember::Kind::Template;
                m.TypeName = l.Text;
            }
            Lexeme memberName = lex_.Peek();
            if (memberName.Type == Token::Name) {
                m.Name = memberName.Text;
                lex_.Next();
            }
            while (isArray && lex_.Peek().Type == Token::OBracket) {
                lex_.Next();
                Lexeme dim = lex_.Next();
                TemplateMember::Dimension d;
                if (dim.Type == Token::Integer) {
                    if (!(dim.Value >= 0 && dim.Value <= double(UINT32_MAX)))
                        return fail("number out of range for its member");
                    d.Constant = uint32_t(dim.Value);
                } else if (dim.Type == Token::Name) {
                    d.Member = dim.Text;
                } else {
                    return fail("malformed array dimension");
                }
                m.Dimensions.push_back(d);
                if (!expect(Token::CBracket, "array dimension without ']'"))
                    return false;
            }
            if (isArray && m.Dimensions.empty())
                return fail("array without dimension");
            if (!expect(Token::Semicolon, "template member without ';'") || !charge(memberBytes(m)))
                return false;
            t.Members.push_back(std::move(m));
        }
        return true;
    }

    // The next value of a data member; separators between values are skipped.
    bool number(double& value) {
        return lex_.NextNumber(value) || fail("expected a number");
    }

    bool string(std::string& value) {
        Lexeme l = lex_.NextValue();
        if (l.Type != Token::String)
            return fail("expected a string");
        value = std::move(l.Text);
        return true;
    }

    // Values are packed into one buffer reused by every object, then copied once: growing
    // each object's data value by value cost more than reading the values. Room for `bytes`
    // more; each size the buffer grows to is drawn whole on what the file may build, which
    // covers the buffer it leaves while it moves.
    bool room(size_t bytes) {
        if (packed_ + bytes <= pack_.size())
            return true;
        const size_t grown = std::max({pack_.size() * 2, packed_ + bytes, size_t(1024)});
        if (!charge(grown))
            return false;
        pack_.resize(grown);
        return true;
    }

    template <typename T> bool put(T value) {
        if (!room(sizeof(T)))
            return false;
        std::memcpy(pack_.data() + packed_, &value, sizeof(T));
        packed_ += sizeof(T);
        return true;
    }

    // inner: the member's template, looked up once by the caller for all its values.
    bool readValue(const TemplateMember& m, const Template* inner, DataObject& o, int depth,
                   double* asCount) {
        using K = TemplateMember::Kind;
        if (m.Type == K::Template)
            return inner ? readMembers(*inner, o, depth + 1) : fail("unknown member template");
        if (m.Type == K::String) {
            std::string read;
            if (!string(read) || !charge(kStringBytes + heapBytes(read)))
                return false;
            auto text = std::make_unique<std::string>(std::move(read));
            if (!put<const char*>(text->c_str()))
                return false;
            o.strings_.push_back(std::move(text));
            return true;
        }
        double v;
        if (!number(v))
            return false;
        // Integer members are read through 64 bits; a number beyond them has no integer value.
        constexpr double kInt64Limit = 9223372036854775808.0; // 2^63
        const bool integer = m.Type != K::Float && m.Type != K::Double;
        if (integer && !(v >= -kInt64Limit && v < kInt64Limit))
            return fail("number out of range for its member");
        if (asCount)
            *asCount = v;
        switch (m.Type) {
        case K::Word:
            return put<uint16_t>(uint16_t(int64_t(v)));
        case K::SWord:
            return put<int16_t>(int16_t(int64_t(v)));
        case K::DWord:
            return put<uint32_t>(uint32_t(int64_t(v)));
        case K::SDWord:
            return put<int32_t>(int32_t(int64_t(v)));
        case K::Float:
            return put<float>(float(v));
        case K::Double:
            return put<double>(v);
        case K::Char:
            return put<int8_t>(int8_t(int64_t(v)));
        case K::UChar:
            return put<uint8_t>(uint8_t(int64_t(v)));
        default: return fail("bad member type");
        }
    }

    bool readMembers(const Template& t, DataObject& o, int depth) {
        if (depth > kMaxDepth)
            return fail("template members nested too deep");
        // This object's single values by member position, on a stack shared by the nesting
        // levels, so reading thousands of small nested values allocates nothing.
        const size_t base = counts_.size();
        struct Unwind {
            std::vector<double>& counts;
            size_t base;
            ~Unwind() { counts.resize(base); }
        } unwind{counts_, base};
        if (!countsFor(base + t.Members.size()))
            return false;
        for (size_t at = 0; at < t.Members.size(); ++at) {
            const TemplateMember& m = t.Members[at];
            uint64_t total = 1;
            for (const auto& d : m.Dimensions) {
                uint64_t n = d.Constant;
                if (!d.Member.empty()) {
                    if (d.SizedBy < 0 || counts_[base + size_t(d.SizedBy)] < 0)
                        return fail("array dimension names no earlier count");
                    const double found = counts_[base + size_t(d.SizedBy)];
                    // A count beyond 64 bits is longer than any file, refused just below.
                    constexpr double kUint64Limit = 18446744073709551616.0; // 2^64
                    n = found < kUint64Limit ? uint64_t(found) : UINT64_MAX;
                }
                total *= n;
                // Every value takes at least one byte of the file.
                if (total > lex_.Remaining() + 1)
                    return fail("array longer than the file");
            }
            const Template* inner =
                m.Type == TemplateMember::Kind::Template ? templates_.Find(m.TypeName) : nullptr;
            if (m.Dimensions.empty()) {
                if (!readValue(m, inner, o, depth, &counts_[base + at]))
                    return false;
                continue;
            }
            if (m.Type == TemplateMember::Kind::Float) {
                if (!floats(total))
                    return false;
                continue;
            }
            if (inner && depth < kMaxDepth && allFloats(*inner)) {
                if (!floats(total * inner->Members.size()))
                    return false;
                continue;
            }
            if (inner && depth < kMaxDepth && plainNumbers(*inner)) {
                // Vectors, texture coordinates, colours: their members are read in a row,
                // without a nesting level and named values of their own, which nothing reads.
                for (uint64_t i = 0; i < total; ++i)
                    for (const TemplateMember& field : inner->Members)
                        if (!readValue(field, nullptr, o, depth + 1, nullptr))
                            return false;
                continue;
            }
            for (uint64_t i = 0; i < total; ++i)
                if (!readValue(m, inner, o, depth, nullptr))
                    return false;
        }
        return true;
    }

    // The stack of single values grown to `size`: a template of thousands of members, nested
    // in itself, asks for room for all of them at every level; each size it grows to is drawn
    // whole, as the buffer of packed values is.
    bool countsFor(size_t size) {
        if (size > counts_.capacity()) {
            const size_t grown = std::max(size, 2 * counts_.capacity());
            if (!charge(sizeof(double) * grown))
                return false;
            counts_.reserve(grown);
        }
        counts_.resize(size, 0);
        return true;
    }

    // A template made only of single FLOAT members: vectors, texture coordinates, colours.
    static bool allFloats(const Template& t) {
        for (const TemplateMember& m : t.Members)
            if (m.Type != TemplateMember::Kind::Float || !m.Dimensions.empty())
                return false;
        return true;
    }

    // count FLOAT values in a row, the bulk of most files: the items of binary lists go
    // straight into the packed data, anything else value by value.
    bool floats(uint64_t count) {
        while (count > 0) {
            // A count not yet read is grown into by parts, so a false one costs no memory.
            const size_t part = size_t(std::min<uint64_t>(count, 4096));
            if (!room(4 * part))
                return false;
            size_t got = lex_.NextFloats(pack_.data() + packed_, part);
            packed_ += 4 * got;
            count -= got;
            if (got == 0) {
                double v;
                if (!number(v))
                    return false;
                if (!put<float>(float(v)))
                    return false;
                --count;
            }
        }
        return true;
    }

    // A template made only of single numbers.
    static bool plainNumbers(const Template& t) {
        for (const TemplateMember& m : t.Members)
            if (m.Type == TemplateMember::Kind::Template || m.Type == TemplateMember::Kind::String ||
                !m.Dimensions.empty())
                return false;
        return true;
    }

    bool noteSkipped(const std::string& typeName) {
        auto at = skippedAt_.find(typeName);
        if (at == skippedAt_.end()) {
            if (!charge(kSkippedBytes + 2 * heapBytes(typeName)))
                return false;
            at = skippedAt_.emplace(typeName, skipped_.size()).first;
            skipped_.push_back({typeName, 0});
        }
        ++skipped_[at->second].Count;
        return true;
    }

    // Skips the body of an object of an unknown template, from its "{" to the matching "}".
    bool skipObject() {
        int level = 0;
        for (;;) {
            Lexeme l = lex_.Next();
            if (l.Type == Token::End || l.Type == Token::Error)
                return fail("unterminated data object");
            if (l.Type == Token::OBrace && ++level > kMaxDepth)
                return fail("data objects nested too deep");
            if (l.Type == Token::CBrace && --level == 0)
                return true;
        }
    }

    bool readObject(const std::string& typeName, int depth, std::unique_ptr<DataObject>& out) {
        if (depth > kMaxDepth)
            return fail("data objects nested too deep");
        std::string name;
        if (lex_.Peek().Type == Token::Name)
            name = lex_.Next().Text;
        if (lex_.Peek().Type != Token::OBrace)
            return fail("data object without '{'");
        const Template* t = templates_.Find(typeName);
        if (!t)
            return noteSkipped(typeName) && skipObject();
        lex_.Next();
        if (lex_.Peek().Type == Token::GuidValue)
            lex_.Next();
        if (!charge(kObjectBytes + (depth > 0 ? kChildBytes : kTopLevelBytes) + heapBytes(name)))
            return false;
        auto o = std::make_unique<DataObject>();
        o->name_ = std::move(name);
        o->template_ = t;
        packed_ = 0;
        if (!readMembers(*t, *o, 0) || (packed_ > 0 && !charge(packed_ + kAllocation)))
            return false;
        o->data_.assign(pack_.begin(), pack_.begin() + ptrdiff_t(packed_));
        o->purse_ = purse_;
        for (;;) {
            Lexeme l = lex_.Next();
            switch (l.Type) {
            case Token::CBrace:
                out = std::move(o);
                return true;
            case Token::Comma:
            case Token::Semicolon:
            case Token::Integer:
            case Token::Number:
                break; // what a writer put beyond the template's members
            case Token::OBrace: {
                Lexeme ref = lex_.Next();
                Child c;
                if (ref.Type == Token::Name)
                    c.ReferenceName = ref.Text;
                else if (ref.Type != Token::GuidValue)
                    return fail("malformed reference");
                if (lex_.Peek().Type == Token::GuidValue)
                    lex_.Next();
                if (!expect(Token::CBrace, "reference without '}'"))
                    return false;
                if (++references_ > maxReferences_)
                    return fail("more references than a file may give");
                o->children_.push_back(std::move(c));
                break;
            }
            case Token::Name: {
                Child c;
                if (!readObject(l.Text, depth + 1, c.Object))
                    return false;
                if (c.Object)
                    o->children_.push_back(std::move(c));
                break;
            }
            default:
                return fail("unexpected token in a data object");
            }
        }
    }

    Lexer& lex_;
    TemplateRegistry& templates_;
    FilePurse* const purse_;
    const uint64_t maxReferences_;
    uint64_t references_ = 0;
    std::vector<double> counts_;
    std::vector<File::Skipped> skipped_;
    std::unordered_map<std::string, size_t> skippedAt_; // a template's entry in skipped_
    std::vector<uint8_t> pack_;
    size_t packed_ = 0;
    std::string error_;
};

std::unique_ptr<File> File::Read(std::span<const uint8_t> image, TemplateRegistry& templates,
                                 std::string* error) {
    auto file = std::make_unique<File>();
    if (!ReadHeader(image, file->header_)) {
        if (error)
            *error = "not an .x file";
        return nullptr;
    }
    file->purse_.UnspentStoredBytes = image.size();
    file->purse_.UnbuiltBytes = MaxBuiltBytes(image.size());
    const uint64_t maxReferences = MaxReferences(image.size()); // of the bytes as stored
    std::vector<uint8_t> inflated;
    if (file->header_.Compressed) {
        if (!Decompress(image, inflated, error))
            return nullptr;
        image = inflated;
    }
    Lexer lexer(image.subspan(16), file->header_.Encoding, file->header_.FloatBits);
    Parser parser(lexer, templates, &file->purse_, maxReferences);
    if (!parser.ReadAll(file.get())) {
        if (error)
            *error = parser.Error();
        return nullptr;
    }
    Parser::ResolveReferences(*file);
    file->skipped_ = parser.TakeSkipped();
    for (const auto& [name, t] : templates.templates_)
        file->templates_.push_back(t);
    file->sharedTemplates_ = templates.shared_;
    return file;
}

std::unique_ptr<File> File::ReadFile(const std::string& path, TemplateRegistry& templates,
                                     std::string* error) {
    // One open, one size query and whole reads: small models load in a fraction of a
    // millisecond, where a stream's set-up would show.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = "cannot open file";
        return nullptr;
    }
    struct stat info {};
    std::vector<uint8_t> image;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok)
        image.resize(size_t(info.st_size));
    for (size_t done = 0; ok && done < image.size();) {
        ssize_t got = ::read(fd, image.data() + done, image.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        ok = got > 0;
        done += ok ? size_t(got) : 0;
    }
    ::close(fd);
    if (!ok) {
        if (error)
            *error = "cannot read file";
        return nullptr;
    }
    return Read(image, templates, error);
}

bool DataObject::SpendStoredBytes(uint64_t bytes) const {
    if (bytes == 0)
        return true;
    if (!purse_ || bytes > purse_->UnspentStoredBytes)
        return false;
    purse_->UnspentStoredBytes -= bytes;
    return true;
}

bool DataObject::ChargeBuilt(uint64_t bytes) const {
    return purse_ && drawBuilt(*purse_, bytes);
}

bool DataObject::CountOnFileTally(uint64_t count, uint64_t limit) const {
    if (count == 0)
        return true;
    if (!purse_ || count > limit || purse_->Tally > limit - count)
        return false;
    purse_->Tally += count;
    return true;
}

bool TemplateRegistry::RegisterTemplates(std::span<const uint8_t> block, std::string* error) {
    Header header;
    Format format = Format::Text;
    int floatBits = 32;
    if (ReadHeader(block, header)) {
        if (header.Compressed) {
            if (error)
                *error = "compressed template blocks are not read";
            return false;
        }
        format = header.Encoding;
        floatBits = header.FloatBits;
        block = block.subspan(16);
    }
    Lexer lexer(block, format, floatBits);
    Parser parser(lexer, *this);
    if (!parser.ReadAll(nullptr)) {
        if (error)
            *error = parser.Error();
        return false;
    }
    return true;
}

bool TemplateRegistry::RegisterTemplates(const std::string& text, std::string* error) {
    return RegisterTemplates(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

} // namespace xfile
