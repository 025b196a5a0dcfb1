#pragma once

// This machine's address as the game shows it: the first IPv4 address of an
// interface that is up and not the loopback, else 127.0.0.1.

#include <functional>
#include <string>
#include <vector>

namespace torvane::net {

struct InterfaceAddress {
    bool up = false;
    bool loopback = false;
    std::string ipv4; // dotted; empty for an interface without one
};

std::string LocalIPv4(const std::vector<InterfaceAddress>& interfaces);
// The machine's interfaces, as the system lists them.
std::vector<InterfaceAddress> SystemInterfaces();

using InterfaceLister = std::function<std::vector<InterfaceAddress>()>;

} // namespace torvane::net
