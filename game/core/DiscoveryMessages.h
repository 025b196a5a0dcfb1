#pragma once

// The texts of game discovery, byte for byte as every copy of the game speaks them:
// the local-network probe ("Blubb", answered by ServerInfo), the internet game list
// ("set" + ServerInfo to register, "get" answered by ServerListReply) and the page
// that tells a host its public address. 8-bit Windows-1252 on the wire, UTF-8 here;
// readers check every length, digit and address and drop what fails.

#include "Result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvane {

constexpr std::string_view ProbeRequest = "Blubb";
constexpr std::string_view RegistrationCommand = "set";
constexpr std::string_view QueryRequest = "get";
constexpr std::string_view UnusedAddress = "0.0.0.0";
constexpr size_t ServerListEntries = 50;

// What a host tells about its game.
struct ServerInfo {
    int Map = 1;     // 1-4
    int Players = 1; // 1-4: the host plus the taken slots
    std::string HostName;
};
std::string WriteServerInfo(const ServerInfo& info);
// "set" + ServerInfo.
std::string WriteRegistration(const ServerInfo& info);

// One line of the server list: four texts as the list shows them.
struct ServerRow {
    std::string Address;
    std::string HostName;
    std::string Players;
    std::string MapName;
    bool Empty() const { return Address.empty(); }
    friend bool operator==(const ServerRow&, const ServerRow&) = default;
};

// A probe answer from the host at peerAddress (dotted IPv4). Refused unless it starts
// with the map and player digits.
Result<ServerRow> ReadProbeAnswer(std::string_view bytes, const std::string& peerAddress);

// The 50 entries of a list reply. A length that is not three digits or runs past the
// end stops the reading; the entries read before it stay. Empty entries are four empty
// texts; a record whose address is not a dotted IPv4 literal is kept as an unused
// entry ("0.0.0.0"), so it shows nowhere and is never contacted.
using ServerListReply = std::array<ServerRow, ServerListEntries>;
ServerListReply ReadServerListReply(std::string_view bytes);

// The address in the public-address page's answer: after a prefix of 77 characters,
// before one final character. Nothing unless that is a dotted IPv4 literal.
std::optional<std::string> ReadPublicAddressPage(std::string_view bytes);

// Four decimal numbers 0-255 joined by dots, nothing else.
bool IsDottedIPv4(std::string_view text);

// A name received from the network as it may be shown: at most 99 bytes on the wire,
// quotes and control characters replaced.
std::string ReceivedName(std::string_view wireBytes);

} // namespace torvane
