#include "FailingAllocations.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace torvane::test {
namespace {

int64_t allocationsBeforeFailure = 0; // 0: none is to fail

const AllocationCounter kOwnCounter{
    [](int64_t nth) { allocationsBeforeFailure = nth > 0 ? nth : 0; },
    [] { return allocationsBeforeFailure > 0; },
    [] { return allocationsBeforeFailure > 0 && --allocationsBeforeFailure == 0; },
};

const AllocationCounter* counter = &kOwnCounter;

void* allocate(std::size_t size, std::size_t alignment) {
    if (counter->Strikes())
        return nullptr;
    size = size ? size : 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    if (void* block = allocate(size, alignment))
        return block;
    throw std::bad_alloc();
}

} // namespace

void FailAllocation(int64_t nth) {
    counter->Arm(nth);
}

bool AllocationFailurePending() {
    return counter->Pending();
}

void CountAllocationsWith(const AllocationCounter* other) {
    counter->Arm(0);
    counter = other ? other : &kOwnCounter;
}

} // namespace torvane::test

using torvane::test::allocate;
using torvane::test::allocateOrThrow;

void* operator new(std::size_t size) {
    return allocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, std::size_t(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, std::size_t(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, std::size_t(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, std::size_t(alignment));
}

void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(block);
}
