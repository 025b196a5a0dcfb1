/*
 * Keeps one process-wide switch, off at the start, which MayContact consults on each call.
 */
#include "ContactGuard.h"

#include <QHostAddress>

namespace torvane::net {

namespace {
bool restricted = false;
}

void RestrictToLoopback(bool restrict) {
    restricted = restrict;
}

bool LoopbackOnly() {
    return restricted;
}

bool MayContact(const QString& host) {
    if (!restricted)
        return true;
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol &&
           address.isLoopback();
}

} // namespace torvane::net
