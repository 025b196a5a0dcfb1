// Received bytes through each discovery reader: nothing may crash, and whatever is
// accepted must be in the shapes the list window relies on.
#include "DiscoveryMessages.h"
#include "Windows1252.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace torvane;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// A received name is at most what the wire carries: 99 Windows-1252 characters, which are
// up to three bytes each in UTF-8.
void checkName(const std::string& name) {
    check(ToWindows1252(name).size() <= MaxWireNameBytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto row = ReadProbeAnswer(bytes, "127.0.0.1"))
        checkName(row->HostName);
    for (const ServerRow& row : ReadServerListReply(bytes)) {
        check(row.Address.empty() || IsDottedIPv4(row.Address));
        checkName(row.HostName);
    }
    if (auto address = ReadPublicAddressPage(bytes))
        check(IsDottedIPv4(*address));
    return 0;
}
