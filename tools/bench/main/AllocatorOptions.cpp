// Linked into every benchmark, its own main or not. glibc otherwise trims and regrows the heap
// as the driver's allocations come and go, which can make one side of a comparison pay for the
// other's frees: fixed thresholds make both sides run alike.
#include <malloc.h>

namespace {

const bool allocatorFixed = [] {
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
    return true;
}();

} // namespace
