#pragma once

// The links the host's own process makes to its game server: same-screen players'
// link instances and computer players. The server trusts a "(CPU)" name only from
// a link this process made for a computer player; it knows them by the local
// port each one connects from.

#include <string>

namespace torvane {

// The colour name of slot 2, 3 or 4 in the loaded language (green, blue, yellow).
const std::string& SlotColourName(int slot);

void RegisterOwnLink(int localPort, bool computer);
void ForgetOwnLink(int localPort);
// Whether a link that came from this address and port is one of our computers.
bool IsOwnComputerLink(const std::string& peerAddress, int peerPort);
// Whether it is one of our links at all (a computer or a same-screen player).
bool IsOwnLink(const std::string& peerAddress, int peerPort);

} // namespace torvane
