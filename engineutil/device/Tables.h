#pragma once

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

// The table every family keeps: a growable block of fixed-size records, each with a
// 32-bit Used flag; an id is a record's index. Free records stay in the block and are
// handed out again.
template <typename Record> struct Table {
    static_assert(std::is_trivially_copyable_v<Record>, "records are moved with their bytes");

    Record* Records = nullptr;
    int32_t Count = 0;

    bool InRange(int64_t id) const { return id >= 0 && id < Count; }

    // The record of an id in use, or nullptr for an id outside the table or a free record.
    Record* InUse(int64_t id) const {
        return InRange(id) && Records[id].Used ? &Records[id] : nullptr;
    }

    // The first free record from index `from`, else a new zero record at the end; -1 when
    // memory runs out. The caller marks the record used.
    int32_t Take(int32_t from = 0) {
        for (int32_t i = from; i < Count; ++i)
            if (!Records[i].Used)
                return i;
        return Grow(1) ? Count - 1 : -1;
    }

    bool Grow(int32_t records) {
        void* block = Records;
        if (!ResizeBlock(&block, Count * sizeof(Record), (Count + records) * sizeof(Record)))
            return false;
        Records = static_cast<Record*>(block);
        Count += records;
        return true;
    }

    void Free() {
        // ResizeBlock allocates for an empty block, so an empty table has nothing to free.
        if (Records) {
            void* block = Records;
            ResizeBlock(&block, Count * sizeof(Record), 0);
        }
        Records = nullptr;
        Count = 0;
    }
};

} // namespace qx
