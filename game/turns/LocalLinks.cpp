/*
 * Keeps a process-wide map from local port to kind of link, which is then asked with the address
 * and port a connection came from. A link can register only once it is connected and has its local
 * port, and must be forgotten while that port can still be read.
 */
#include "LocalLinks.h"

#include "Shared.h"

#include <QHostAddress>
#include <map>

namespace torvane {

namespace {

// Local port -> whether the link is a computer player.
std::map<int, bool>& ownLinks() {
    static std::map<int, bool> links;
    return links;
}

} // namespace

const std::string& SlotColourName(int slot) {
    const clsLanguage& language = Language();
    return slot == 2   ? language.L_COLOR_GREEN
           : slot == 3 ? language.L_COLOR_BLUE
                       : language.L_COLOR_YELLOW;
}

void RegisterOwnLink(int localPort, bool computer) {
    ownLinks()[localPort] = computer;
}

void ForgetOwnLink(int localPort) {
    ownLinks().erase(localPort);
}

namespace {
// The port alone would not do, as another machine can connect from the same number; only loopback
// addresses are looked up. Null means not ours.
const bool* ownLink(const std::string& peerAddress, int peerPort) {
    if (!QHostAddress(QString::fromStdString(peerAddress)).isLoopback())
        return nullptr;
    auto found = ownLinks().find(peerPort);
    return found != ownLinks().end() ? &found->second : nullptr;
}
} // namespace

bool IsOwnComputerLink(const std::string& peerAddress, int peerPort) {
    const bool* computer = ownLink(peerAddress, peerPort);
    // A same-screen link is found too, but holds false.
    return computer && *computer;
}

bool IsOwnLink(const std::string& peerAddress, int peerPort) {
    return ownLink(peerAddress, peerPort) != nullptr;
}

} // namespace torvane
