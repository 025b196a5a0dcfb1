// Received bytes through each discovery reader: nothing may crash, and whatever is
// accepted must be in the shapes the list window relies on.
#include "DiscoveryMessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace torvane;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto row = ReadProbeAnswer(bytes, "127.0.0.1"))
        check(row->HostName.size() <= 2 * 99);
    for (const ServerRow& row : ReadServerListReply(bytes))
        check(row.Address.empty() || IsDottedIPv4(row.Address));
    if (auto address = ReadPublicAddressPage(bytes))
        check(IsDottedIPv4(*address));
    return 0;
}
