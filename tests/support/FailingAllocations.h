#pragma once

// Running out of memory on purpose. A test program linking this library gets a global operator
// new (every form) of its own that asks, while a failure is armed, whether the allocation about
// to be made is the one to fail; that one throws std::bad_alloc, as it does when memory runs out
// (the nothrow forms never fail here). It reaches every C++ allocation our code makes on the
// arming thread: the test program, the layer's shared library, the D3DX layer, the .x reader,
// the library's objects or shared library, and the C++ library's containers working for them.
// Allocations of the graphics driver and its compiler, built without C++ exceptions, are not
// counted.
#include <cstdint>

namespace torvane::test {

// The nth allocation from now (1 the next) fails, once; 0 disarms.
void FailAllocation(int64_t nth);
// Whether the armed failure has not struck yet.
bool AllocationFailurePending();
// Blocks our code took while a failure was armed that operator delete has not taken back: a
// call that leaves nothing behind leaves this as it found it.
int64_t LiveAllocations();

// Another counter to count with, so that allocations of other kinds fail in the same turn (the
// library's, which also counts what it takes with calloc and malloc); nullptr: this library's.
struct AllocationCounter {
    void (*Arm)(int64_t nth);
    bool (*Pending)();
    bool (*Strikes)(); // counts one allocation: true when it is the one to fail
};
void CountAllocationsWith(const AllocationCounter* counter);

// Fails each allocation of `call` in turn, from the first until one more than the call makes:
// `check` runs after every call that met its failure, with the allocation's number, and stops
// the turns by answering false. Returns how many allocations the call made when none failed
// (it runs once more for that).
template <class Call, class Check> int64_t FailEachAllocation(Call&& call, Check&& check) {
    for (int64_t nth = 1;; ++nth) {
        FailAllocation(nth);
        call();
        const bool struck = !AllocationFailurePending();
        FailAllocation(0);
        if (!struck)
            return nth - 1;
        if (!check(nth))
            return nth;
    }
}

} // namespace torvane::test
