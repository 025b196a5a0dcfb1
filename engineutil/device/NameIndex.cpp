#include "NameIndex.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <strings.h>

namespace qx {

bool NameIndex::Touch(int32_t id) noexcept {
    if (id < 0 || !settle())
        return false;
    if (std::find(touched_.begin(), touched_.end(), id) != touched_.end())
        return true;
    try {
        touched_.push_back(id);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void NameIndex::Drop(int32_t id) noexcept {
    unfile(id);
    touched_.erase(std::remove(touched_.begin(), touched_.end(), id), touched_.end());
}

void NameIndex::Clear() noexcept {
    *this = NameIndex(compare_, textOf_);
}

uint64_t NameIndex::hashOf(const char* text) const {
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        const unsigned char byte = compare_ == Case::Ignored ? std::tolower(*c) : *c;
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

bool NameIndex::holds(int32_t id, const char* text) const {
    const char* held = textOf_(id);
    return held &&
           (compare_ == Case::Ignored ? strcasecmp(held, text) : std::strcmp(held, text)) == 0;
}

bool NameIndex::filedUnder(int32_t id, uint64_t hash) const {
    const char* held = textOf_(id);
    return held && hashOf(held) == hash;
}

// Files the record in the group of its text, out of the one it was in; false, with the index as
// it was, when memory runs out.
bool NameIndex::file(int32_t id, const char* text) noexcept {
    const uint64_t hash = hashOf(text);
    if (size_t(id) < filed_.size() && filed_[size_t(id)] && hashes_[size_t(id)] == hash)
        return true;
    try {
        if (filed_.size() <= size_t(id)) {
            hashes_.resize(size_t(id) + 1); // first: a filed id always has its hash
            filed_.resize(size_t(id) + 1);
        }
        const auto [group, added] = groups_.try_emplace(hash);
        try {
            group->second.insert(id);
        } catch (const std::bad_alloc&) {
            if (added)
                groups_.erase(group);
            throw;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    unfile(id);
    hashes_[size_t(id)] = hash;
    filed_[size_t(id)] = true;
    return true;
}

void NameIndex::unfile(int32_t id) noexcept {
    if (id < 0 || size_t(id) >= filed_.size() || !filed_[size_t(id)])
        return;
    filed_[size_t(id)] = false;
    const auto group = groups_.find(hashes_[size_t(id)]);
    if (group == groups_.end())
        return;
    group->second.erase(id);
    if (group->second.empty())
        groups_.erase(group);
}

// Files the touched records that count now; the others stay touched.
bool NameIndex::settle() noexcept {
    bool filedAll = true;
    size_t kept = 0;
    for (const int32_t id : touched_) {
        const char* text = textOf_(id);
        if (text && file(id, text))
            continue;
        filedAll = filedAll && !text;
        touched_[kept++] = id;
    }
    touched_.resize(kept);
    return filedAll;
}

} // namespace qx
