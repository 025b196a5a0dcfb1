#pragma once

// Where the game's network features talk, all in one place. The defaults are the
// game's ports; the internet list and the address page stay off until a user sets
// them (TORVANE_LIST_SERVER, TORVANE_ADDRESS_PAGE). Tests listen on port 0 at
// 127.0.0.1 and scan 127.0.0.

#include "LocalAddress.h"

#include <cstdint>
#include <string>

namespace torvane {

struct Endpoints {
    uint16_t ProbePort = 1357;
    uint16_t GamePort = 1358;
    uint16_t ListPort = 1359; // when the list host names no port
    std::string ListenAddress = "0.0.0.0";
    // The first three numbers of the addresses the scan probes; empty: those of
    // this machine's address.
    std::string ScanBase;
    int ScanFirst = 2;
    int ScanLast = 254;
    int ScanStepMs = 100;
    int QueryLimitMs = 10000;
    int AddressCheckMs = 2000;
    // How long adding a computer or same-screen player may take.
    int AddTimeoutMs = 5000;
    net::InterfaceLister Interfaces = net::SystemInterfaces;
};
Endpoints& NetworkEndpoints();

// Reads TORVANE_LIST_SERVER (host[:port]) and TORVANE_ADDRESS_PAGE into the settings.
void ReadEndpointEnvironment();

struct HostAndPort {
    std::string host;
    uint16_t port = 0;
};
// "host[:port]"; the port defaults to defaultPort; a bad port gives an empty host.
HostAndPort SplitHostPort(const std::string& text, uint16_t defaultPort);

// This machine's address as the game shows it.
std::string MachineAddress();

} // namespace torvane
