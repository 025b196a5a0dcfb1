#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qx {

// Resizes a heap block of records, zero-filling what is new. An empty block is allocated
// whatever oldSize says; newSize 0 frees it. Records move: no pointer into a table survives
// a creation in that table. Returns false, leaving the block as it was, when memory runs out.
bool ResizeBlock(void** block, std::size_t oldSize, std::size_t newSize);

// A failed allocation, for tests to see a caller refuse cleanly: the nth allocation from now
// (1 the next) that ResizeBlock or a model loader makes fails, once; 0 disarms. Pending while
// it has not struck yet.
void InjectAllocationFailure(int64_t nth);
bool InjectedAllocationFailurePending();
// Counts one allocation about to be made: true when it is the one to fail.
bool InjectedAllocationFailureStrikes();

// For tests: Take makes sure that every record it passes over as found in use by an earlier
// search is in use, and ends the process when one is free (freed without a word to Freed).
void CheckTableSearches(bool on);
bool TableSearchesChecked();
[[noreturn]] void UntoldFree(int64_t id);

// The table every family keeps: a growable block of fixed-size records, each with a
// 32-bit Used flag; an id is a record's index. Free records stay in the block and are
// handed out again, lowest first.
//
// The block holds Capacity records, of which the first Count are the table's; the rest are
// zero, and the block doubles when it is full, so n creations copy O(n) bytes. Take's search
// for a free record starts past the records an earlier search found in use: whoever frees a
// record (sets Used to 0) tells the table through Freed, or a later Take could pass it over.
template <typename Record> struct Table {
    static_assert(std::is_trivially_copyable_v<Record>, "records are moved with their bytes");

    Record* Records = nullptr;
    int32_t Count = 0;
    int32_t Capacity = 0;

    bool InRange(int64_t id) const { return id >= 0 && id < Count; }

    // The record of an id in use, or nullptr for an id outside the table or a free record.
    Record* InUse(int64_t id) const {
        return InRange(id) && Records[id].Used ? &Records[id] : nullptr;
    }

    // The first free record from index `from`, else a new zero record at the end; -1 when
    // memory runs out. The caller marks the record used.
    int32_t Take(int32_t from = 0) {
        const bool hinted = from >= SearchedFrom_ && from <= InUseUpTo_;
        for (int32_t j = from; hinted && TableSearchesChecked() && j < InUseUpTo_; ++j)
            if (!Records[j].Used)
                UntoldFree(j);
        int32_t i = hinted ? InUseUpTo_ : std::min(from, Count);
        while (i < Count && Records[i].Used)
            ++i;
        // Every record from the search's start up to i is in use.
        if (!hinted)
            SearchedFrom_ = from;
        InUseUpTo_ = i;
        if (i < Count)
            return i;
        return Grow(1) ? Count - 1 : -1;
    }

    // The record `id` was freed (or records from `id` on, when several were).
    void Freed(int64_t id) {
        if (id < InUseUpTo_)
            InUseUpTo_ = int32_t(std::max<int64_t>(id, SearchedFrom_));
    }

    // Adds `records` zero records at the end; false, with the table as it was, when memory
    // runs out.
    bool Grow(int32_t records) {
        const int64_t wanted = int64_t(Count) + records;
        if (records < 0 || wanted > INT32_MAX)
            return false;
        if (wanted > Capacity || !Records) {
            const int64_t room =
                std::min<int64_t>(INT32_MAX, std::max<int64_t>(wanted, 2 * int64_t(Capacity)));
            void* block = Records;
            if (!ResizeBlock(&block, size_t(Capacity) * sizeof(Record),
                             size_t(room) * sizeof(Record)))
                return false;
            Records = static_cast<Record*>(block);
            Capacity = int32_t(room);
        }
        Count = int32_t(wanted);
        return true;
    }

    void Free() {
        // ResizeBlock allocates for an empty block, so an empty table has nothing to free.
        if (Records) {
            void* block = Records;
            ResizeBlock(&block, size_t(Capacity) * sizeof(Record), 0);
        }
        *this = Table{};
    }

private:
    // No record from SearchedFrom_ up to InUseUpTo_ was free when Take last looked, and none
    // was freed since.
    int32_t SearchedFrom_ = 0;
    int32_t InUseUpTo_ = 0;
};

} // namespace qx
