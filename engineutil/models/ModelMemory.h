#pragma once

// Where the model loaders take their records: every allocation may fail, as a null the caller
// checks, and a test can make any one of them fail (device/Tables.h).
#include "device/Tables.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace qx {

// Zeroed room for count records (one at least); nullptr when memory runs out. The block
// starts on 16 bytes, as bone matrices must.
template <class T> T* allocate(size_t count) {
    static_assert(alignof(T) <= alignof(std::max_align_t) && alignof(std::max_align_t) >= 16);
    if (InjectedAllocationFailureStrikes())
        return nullptr;
    return static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
}

// A new zeroed object, freed with delete; nullptr when memory runs out.
template <class T> T* create() {
    return InjectedAllocationFailureStrikes() ? nullptr : new (std::nothrow) T{};
}

} // namespace qx
