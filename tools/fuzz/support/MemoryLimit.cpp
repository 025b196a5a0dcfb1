// The model loaders' fuzz targets run out of memory the way the library meets it, before
// libFuzzer's own limits end the run. libFuzzer stops at a process larger than -rss_limit_mb or
// an allocation larger than -malloc_limit_mb (the same by default); the address sanitizer's
// allocator here answers null instead, past a smaller resident size or for an allocation past
// a smaller one, and operator new turns that null into std::bad_alloc, as the C++ library does
// (the sanitizer's own ends the process). A file whose model needs more is then refused by the
// loader, out of memory, which the sanitizers watch too. Freed memory waits in a short
// quarantine, so a refused load gives its memory back at once.
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:soft_rss_limit_mb=512:max_allocation_size_mb=256:"
           "quarantine_size_mb=16";
}

namespace {

void* allocate(std::size_t size, std::size_t alignment) {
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
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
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
