#include "FailingAllocations.h"

#include <dlfcn.h>
#include <unwind.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace torvane::test {
namespace {

int64_t allocationsBeforeFailure = 0; // 0: none is to fail

const AllocationCounter kOwnCounter{
    [](int64_t nth) { allocationsBeforeFailure = nth > 0 ? nth : 0; },
    [] { return allocationsBeforeFailure > 0; },
    [] { return allocationsBeforeFailure > 0 && --allocationsBeforeFailure == 0; },
};

const AllocationCounter* counter = &kOwnCounter;
std::thread::id armedThread;
std::atomic<int64_t> live{0};

// Who made an allocation: the first frame, from the one that called operator new outwards, that
// is not the C++ library's (its shared library, or a copy of its code in another module, which
// may work for anyone). Only our own code's allocations fail: the graphics driver and its
// compiler are built without C++ exceptions, so a failure thrown through them would test nothing
// of ours.
enum class Origin { Ours, Foreign, Library };

bool isLibraryFunction(const char* symbol) {
    for (const char* prefix : {"_ZNSt", "_ZNKSt", "_ZSt", "_ZNSa", "_ZNSs", "_ZN9__gnu_cxx"})
        if (std::strncmp(symbol, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

Origin originOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return Origin::Foreign; // code made at run time
    static const void* const program = [] {
        Dl_info self{};
        dladdr(reinterpret_cast<const void*>(&originOf), &self);
        return self.dli_fbase;
    }();
    if (std::strstr(info.dli_fname, "libstdc++") || std::strstr(info.dli_fname, "libgcc_s") ||
        (info.dli_sname && isLibraryFunction(info.dli_sname)))
        return Origin::Library;
    if (info.dli_fbase == program || std::strstr(info.dli_fname, "libd3d8gl") ||
        std::strstr(info.dli_fname, "libqxutil32"))
        return Origin::Ours;
    return Origin::Foreign;
}

struct Walk {
    const void* caller;
    bool found = false;
    Origin origin = Origin::Foreign;
};

_Unwind_Reason_Code visit(_Unwind_Context* context, void* data) {
    auto& walk = *static_cast<Walk*>(data);
    const auto* ip = reinterpret_cast<const void*>(_Unwind_GetIP(context));
    if (!walk.found && ip != walk.caller)
        return _URC_NO_REASON; // the allocator's own frames
    walk.found = true;
    walk.origin = originOf(ip);
    return walk.origin == Origin::Library ? _URC_NO_REASON : _URC_END_OF_STACK;
}

bool ours(const void* caller) {
    Walk walk{caller};
    _Unwind_Backtrace(visit, &walk);
    return walk.found && walk.origin == Origin::Ours;
}

// Each block starts with a header that says whether LiveAllocations counts it: a block our code
// took on the arming thread while a failure was armed.
std::size_t headerSize(std::size_t alignment) {
    return alignment > alignof(std::max_align_t) ? alignment : alignof(std::max_align_t);
}

// The nothrow forms are watched but never fail: their callers expect null and do without (the
// C++ library's sorts work in place then), and the library's own allocations count themselves.
inline void* allocate(std::size_t size, std::size_t alignment, const void* caller,
                      bool mayFail = true) {
    const bool watched =
        counter->Pending() && std::this_thread::get_id() == armedThread && ours(caller);
    if (watched && mayFail && counter->Strikes())
        return nullptr;
    const std::size_t header = headerSize(alignment);
    const std::size_t total = header + (size ? size : 1);
    auto* start = static_cast<unsigned char*>(
        header == alignof(std::max_align_t)
            ? std::malloc(total)
            : std::aligned_alloc(header, (total + header - 1) / header * header));
    if (!start)
        return nullptr;
    *start = watched;
    if (watched)
        live.fetch_add(1, std::memory_order_relaxed);
    return start + header;
}

inline void* allocateOrThrow(std::size_t size, std::size_t alignment, const void* caller) {
    if (void* block = allocate(size, alignment, caller))
        return block;
    throw std::bad_alloc();
}

inline void release(void* block, std::size_t alignment = 0) {
    if (!block)
        return;
    unsigned char* start = static_cast<unsigned char*>(block) - headerSize(alignment);
    if (*start)
        live.fetch_sub(1, std::memory_order_relaxed);
    std::free(start);
}

} // namespace

void FailAllocation(int64_t nth) {
    armedThread = std::this_thread::get_id();
    counter->Arm(nth);
}

bool AllocationFailurePending() {
    return counter->Pending();
}

int64_t LiveAllocations() {
    return live.load(std::memory_order_relaxed);
}

void CountAllocationsWith(const AllocationCounter* other) {
    counter->Arm(0);
    counter = other ? other : &kOwnCounter;
}

} // namespace torvane::test

using torvane::test::allocate;
using torvane::test::allocateOrThrow;
using torvane::test::release;

// Each form passes on who called it: the return address, read in the operator's own frame.
#define CALLER __builtin_return_address(0)

void* operator new(std::size_t size) {
    return allocateOrThrow(size, 0, CALLER);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size, 0, CALLER);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, std::size_t(alignment), CALLER);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, std::size_t(alignment), CALLER);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0, CALLER, false);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0, CALLER, false);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, std::size_t(alignment), CALLER, false);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, std::size_t(alignment), CALLER, false);
}

void operator delete(void* block) noexcept {
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}
void operator delete(void* block, std::align_val_t alignment) noexcept {
    release(block, std::size_t(alignment));
}
void operator delete[](void* block, std::align_val_t alignment) noexcept {
    release(block, std::size_t(alignment));
}
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept {
    release(block, std::size_t(alignment));
}
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept {
    release(block, std::size_t(alignment));
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    release(block);
}
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    release(block, std::size_t(alignment));
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    release(block, std::size_t(alignment));
}
