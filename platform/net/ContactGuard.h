#pragma once

// A switch that keeps the program's own network code on this machine: while it is
// on, every connect and fetch of platform/net to an address outside 127.0.0.0/8
// fails as if nobody answered. Tests turn it on so nothing leaves the machine.

#include <QString>

namespace torvane::net {

void RestrictToLoopback(bool restrict);
bool LoopbackOnly();
// False while restricted and host is not a 127.x.x.x literal or "localhost".
bool MayContact(const QString& host);

} // namespace torvane::net
