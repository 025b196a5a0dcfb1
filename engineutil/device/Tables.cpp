#include "Tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qx {

namespace {

int64_t allocationsBeforeFailure = 0; // 0: none is to fail
bool searchesChecked = false;

} // namespace

void InjectAllocationFailure(int64_t nth) {
    allocationsBeforeFailure = std::max<int64_t>(nth, 0);
}

bool InjectedAllocationFailurePending() {
    return allocationsBeforeFailure > 0;
}

bool InjectedAllocationFailureStrikes() {
    return allocationsBeforeFailure > 0 && --allocationsBeforeFailure == 0;
}

void CheckTableSearches(bool on) {
    searchesChecked = on;
}

bool TableSearchesChecked() {
    return searchesChecked;
}

void UntoldFree(int64_t id) {
    std::fprintf(stderr,
                 "Table: record %lld was freed without Freed, and a search passed it over\n",
                 static_cast<long long>(id));
    std::abort();
}

bool ResizeBlock(void** block, std::size_t oldSize, std::size_t newSize) {
    if (!*block) {
        if (InjectedAllocationFailureStrikes())
            return false;
        void* fresh = std::calloc(1, newSize ? newSize : 1);
        if (!fresh)
            return false;
        *block = fresh;
        return true;
    }
    if (oldSize == newSize)
        return true;
    if (newSize == 0) {
        std::free(*block);
        *block = nullptr;
        return true;
    }
    void* fresh = InjectedAllocationFailureStrikes() ? nullptr : std::malloc(newSize);
    if (!fresh)
        return false;
    std::memcpy(fresh, *block, std::min(oldSize, newSize));
    if (newSize > oldSize)
        std::memset(static_cast<char*>(fresh) + oldSize, 0, newSize - oldSize);
    std::free(*block);
    *block = fresh;
    return true;
}

} // namespace qx
