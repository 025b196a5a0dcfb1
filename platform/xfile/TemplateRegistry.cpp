// The registry of templates: each by its exact name, another spelling of a known template as
// that template, and names found whatever their letter case.
#include "XFile.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>

namespace xfile {

namespace {

bool sameLetters(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
    });
}

// The members each array dimension names, found once for all objects: templates of
// thousands of members are read by their objects and compared with their other spellings.
void findSizingMembers(Template& t) {
    std::unordered_map<std::string, int32_t> last, lastValue;
    auto position = [](const std::unordered_map<std::string, int32_t>& names,
                       const std::string& name) {
        auto it = name.empty() ? names.end() : names.find(name);
        return it == names.end() ? -1 : it->second;
    };
    for (size_t i = 0; i < t.Members.size(); ++i) {
        TemplateMember& m = t.Members[i];
        for (TemplateMember::Dimension& d : m.Dimensions) {
            d.NamedMember = position(last, d.Member);
            d.SizedBy = position(lastValue, d.Member);
        }
        last[m.Name] = int32_t(i);
        if (m.Dimensions.empty())
            lastValue[m.Name] = int32_t(i);
    }
}

// Whether two declarations lay their objects' data out alike: the same member types and
// array sizes in the same order, whatever the members are called.
bool sameLayout(const Template& a, const Template& b) {
    if (a.Members.size() != b.Members.size())
        return false;
    for (size_t i = 0; i < a.Members.size(); ++i) {
        const TemplateMember &x = a.Members[i], &y = b.Members[i];
        if (x.Type != y.Type || !sameLetters(x.TypeName, y.TypeName) ||
            x.Dimensions.size() != y.Dimensions.size())
            return false;
        for (size_t d = 0; d < x.Dimensions.size(); ++d) {
            const TemplateMember::Dimension &p = x.Dimensions[d], &q = y.Dimensions[d];
            if (p.Constant != q.Constant || p.Member.empty() != q.Member.empty())
                return false;
            if (p.NamedMember != q.NamedMember)
                return false;
        }
    }
    return true;
}

} // namespace

bool TemplateRegistry::Add(Template t) {
    if (findExact(t.Name))
        return false;
    std::string name = t.Name;
    // Another spelling of a known template is that template: the loaders pick objects of the
    // standard templates by their standard names. A declaration that gives a known GUID to
    // other members is a template of its own, read as declared, and the GUID stays the known
    // template's. The nil GUID names no template in particular, so templates that give it
    // stay apart.
    std::shared_ptr<const Template> known = t.Id == Guid{} ? nullptr : findById(t.Id);
    addFolded(folded_, name);
    findSizingMembers(t);
    if (known && sameLayout(*known, t)) {
        templates_.emplace(std::move(name), std::move(known));
        return true;
    }
    auto own = std::make_shared<const Template>(std::move(t));
    if (!known)
        ids_.emplace(own->Id, own);
    templates_.emplace(std::move(name), std::move(own));
    return true;
}

size_t TemplateRegistry::FoldedHash::operator()(const std::string& name) const {
    uint64_t hash = 14695981039346656037ull;
    for (char c : name)
        hash = (hash ^ uint64_t(std::tolower(uint8_t(c)))) * 1099511628211ull;
    return size_t(hash);
}

bool TemplateRegistry::FoldedEqual::operator()(const std::string& a, const std::string& b) const {
    return sameLetters(a, b);
}

void TemplateRegistry::addFolded(FoldedMap& index, const std::string& name) {
    auto [it, added] = index.emplace(name, name);
    if (!added && name < it->second)
        it->second = name;
}

std::shared_ptr<const Template> TemplateRegistry::findById(const Guid& id) const {
    if (auto it = ids_.find(id); it != ids_.end())
        return it->second;
    if (sharedIds_)
        if (auto it = sharedIds_->find(id); it != sharedIds_->end())
            return it->second;
    return nullptr;
}

const Template* TemplateRegistry::findExact(const std::string& name) const {
    if (auto it = templates_.find(name); it != templates_.end())
        return it->second.get();
    if (shared_)
        if (auto it = shared_->find(name); it != shared_->end())
            return it->second.get();
    return nullptr;
}

const Template* TemplateRegistry::Find(const std::string& name) const {
    if (const Template* exact = findExact(name))
        return exact;
    if (auto it = folded_.find(name); it != folded_.end())
        return templates_.at(it->second).get();
    if (sharedFolded_)
        if (auto it = sharedFolded_->find(name); it != sharedFolded_->end())
            return shared_->at(it->second).get();
    return nullptr;
}

TemplateRegistry TemplateRegistry::Standard() {
    // Read once; each caller gets its own registry sharing the (immutable) templates.
    static const TemplateRegistry shared = [] {
        TemplateRegistry r;
        r.RegisterTemplates(StandardTemplates());
        TemplateRegistry frozen;
        frozen.shared_ = std::make_shared<const Map>(std::move(r.templates_));
        frozen.sharedIds_ = std::make_shared<const IdMap>(std::move(r.ids_));
        frozen.sharedFolded_ = std::make_shared<const FoldedMap>(std::move(r.folded_));
        return frozen;
    }();
    return shared;
}

} // namespace xfile
