#pragma once

// Caps the address space of the test's process, while it lives, at what the process holds
// now and `headroom` bytes more: a load that needs more finds no memory.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <fstream>

namespace torvane::test {

class AddressSpaceCap {
public:
    explicit AddressSpaceCap(size_t headroom) {
        getrlimit(RLIMIT_AS, &saved_);
        size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit capped = saved_;
        capped.rlim_cur =
            std::min<rlim_t>(saved_.rlim_cur, pages * size_t(sysconf(_SC_PAGESIZE)) + headroom);
        setrlimit(RLIMIT_AS, &capped);
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &saved_); }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

private:
    rlimit saved_{};
};

} // namespace torvane::test
