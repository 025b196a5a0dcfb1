/*
 * Flattens the system's interfaces into a list of IPv4 addresses and, separately, picks the
 * address to show from such a list, where the first match wins.
 */
#include "LocalAddress.h"

#include <QNetworkInterface>

namespace torvane::net {

std::string LocalIPv4(const std::vector<InterfaceAddress>& interfaces) {
    for (const InterfaceAddress& entry : interfaces)
        if (entry.up && !entry.loopback && !entry.ipv4.empty())
            return entry.ipv4;
    return "127.0.0.1";
}

std::vector<InterfaceAddress> SystemInterfaces() {
    std::vector<InterfaceAddress> list;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        // An interface with two IPv4 addresses gives two entries, and one with only IPv6 gives
        // none.
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // Both flags are needed for up, so LocalIPv4 passes over an interface that is enabled
            // but not running.
            list.push_back({flags.testFlag(QNetworkInterface::IsUp) &&
                                flags.testFlag(QNetworkInterface::IsRunning),
                            flags.testFlag(QNetworkInterface::IsLoopBack),
                            entry.ip().toString().toStdString()});
        }
    }
    return list;
}

} // namespace torvane::net
