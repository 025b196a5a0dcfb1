/*
 * Holds the network settings in one shared object and parses the addresses users give. Environment
 * variables replace a setting only when they are set.
 */
#include "Endpoints.h"

#include "Shared.h"

#include <charconv>
#include <cstdlib>

namespace torvane {

Endpoints& NetworkEndpoints() {
    static Endpoints endpoints;
    return endpoints;
}

void ReadEndpointEnvironment() {
    clsGameSettings& settings = GameSettings();
    if (const char* list = std::getenv("TORVANE_LIST_SERVER"))
        settings.InetMainServer = list;
    if (const char* page = std::getenv("TORVANE_ADDRESS_PAGE"))
        settings.PublicAddressPage = page;
}

HostAndPort SplitHostPort(const std::string& text, uint16_t defaultPort) {
    // The last colon divides host and port: "host:1400" gives port 1400, "host" the default.
    // "host:", "host:0" and "host:70000" return an empty host, which callers must check.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return {text, defaultPort};
    const std::string digits = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
        return {};
    return {text.substr(0, colon), static_cast<uint16_t>(port)};
}

std::string MachineAddress() {
    return net::LocalIPv4(NetworkEndpoints().Interfaces());
}

} // namespace torvane
