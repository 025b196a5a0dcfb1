#pragma once

// Lookups by a text the records of a table hold (a name, a file path) that answer what a scan
// from id 0 answers, the lowest id whose text matches, without the scan.
#include "Tables.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <set>
#include <unordered_map>
#include <vector>

namespace qx {

// Memory for what a table keeps beside its records, taken as the records' own is: from the heap,
// each allocation one that the allocation-failure injection counts and may fail.
template <class T> struct TableAllocator {
    using value_type = T;
    TableAllocator() = default;
    template <class U> TableAllocator(const TableAllocator<U>&) {}
    T* allocate(std::size_t count) {
        void* block = InjectedAllocationFailureStrikes() ? nullptr : std::malloc(count * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) { std::free(block); }
    template <class U> bool operator==(const TableAllocator<U>&) const { return true; }
};

// The index reads a record's text through the family's TextOf, which gives it while the record
// counts for lookups (for most tables: while it is in use) and nullptr otherwise. It learns of
// changes when told: Touch a record before it is renamed, put in use or handed out to be filled,
// Drop it when it is freed. Touched records are read by every lookup until the next Touch files
// them, so a record may be filled after it was touched.
//
// Only Touch allocates, as the tables do (TableAllocator): when memory runs out it answers false
// with the index as it was, and the caller makes no change. Lookups and Drop never allocate.
class NameIndex {
public:
    enum class Case { Exact, Ignored };
    using TextOf = const char* (*)(int32_t id);

    NameIndex(Case compare, TextOf textOf) : compare_(compare), textOf_(textOf) {}

    bool Touch(int32_t id) noexcept;
    void Drop(int32_t id) noexcept;
    // Forgets every record: the table was emptied.
    void Clear() noexcept;

    struct AnyRecord {
        bool operator()(int32_t) const { return true; }
    };

    // The lowest id whose text equals `text` and that `accept` takes; -1 when none. Records of
    // the text that `accept` refuses are walked past each time: keep it for texts few records
    // share.
    template <class Accept = AnyRecord>
    int32_t Lowest(const char* text, Accept accept = {}) noexcept {
        if (!text)
            return -1;
        int32_t lowest = -1;
        for (const int32_t id : touched_)
            if ((lowest < 0 || id < lowest) && holds(id, text) && accept(id))
                lowest = id;
        const uint64_t hash = hashOf(text);
        const auto group = groups_.find(hash);
        if (group == groups_.end())
            return lowest;
        Ids& ids = group->second;
        for (auto it = ids.begin(); it != ids.end() && (lowest < 0 || *it < lowest);) {
            const int32_t id = *it;
            if (holds(id, text)) {
                if (accept(id))
                    lowest = id;
                ++it;
            } else if (filedUnder(id, hash)) {
                ++it; // another text of the same hash
            } else {
                // Freed or renamed without a word: the record is read again when touched.
                it = ids.erase(it);
                filed_[size_t(id)] = false;
            }
        }
        if (ids.empty())
            groups_.erase(group);
        return lowest;
    }

private:
    uint64_t hashOf(const char* text) const;
    bool holds(int32_t id, const char* text) const;
    // Whether the record's text now hashes to `hash`.
    bool filedUnder(int32_t id, uint64_t hash) const;
    bool file(int32_t id, const char* text) noexcept;
    void unfile(int32_t id) noexcept;
    bool settle() noexcept;

    template <class T> using Vector = std::vector<T, TableAllocator<T>>;
    using Ids = std::set<int32_t, std::less<int32_t>, TableAllocator<int32_t>>;
    using Groups = std::unordered_map<uint64_t, Ids, std::hash<uint64_t>, std::equal_to<uint64_t>,
                                      TableAllocator<std::pair<const uint64_t, Ids>>>;

    Case compare_;
    TextOf textOf_;
    Groups groups_;           // ids by the hash of their text
    Vector<uint64_t> hashes_; // by id: the group it is filed in, while filed_
    Vector<bool> filed_;
    Vector<int32_t> touched_; // read by lookups until filed
};

} // namespace qx
