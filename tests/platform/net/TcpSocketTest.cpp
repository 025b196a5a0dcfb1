/*
 * Connects TcpSocket objects to each other over loopback inside one process and checks the events
 * each side raises. LinkPair makes a listener, accepts its request on a second socket and waits
 * until the link stands, while an EventLog on either end keeps the order of events and the bytes
 * received. Nothing arrives unless Qt events run, so every expectation about the other side goes
 * through waitFor. Tests that expect no event wait a fixed time instead of stopping early.
 */
#include "TcpSocket.h"
#include "ContactGuard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using torvane::net::SocketState;
using torvane::net::TcpSocket;

namespace {

// Runs events until done holds or ms have passed, and returns the last answer. A condition that is
// always false turns it into a plain pause that still delivers events.
bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Records a control's events in order as words.
struct EventLog {
    explicit EventLog(TcpSocket& socket) {
        QObject::connect(&socket, &TcpSocket::Connected, [this] { events.push_back("Connect"); });
        // Data is taken out on arrival and joined, so tests compare the whole text however the
        // stream was split. A split also logs several DataArrival events.
        QObject::connect(&socket, &TcpSocket::DataArrival, [this, &socket](qint64) {
            events.push_back("DataArrival");
            data += socket.GetData();
        });
        QObject::connect(&socket, &TcpSocket::Closed, [this] { events.push_back("Close"); });
        QObject::connect(&socket, &TcpSocket::Error,
                         [this](int, const QString&) { events.push_back("Error"); });
    }
    int count(const std::string& event) const {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    std::vector<std::string> events;
    std::string data;
};

// A listener on 127.0.0.1 with a free port, a client connected to it and the
// accepted host-side control.
struct LinkPair {
    // The logs are members, so they are connected before this body runs and miss no event. Accept
    // is called inside the request handler, because a request left unaccepted is closed. The two
    // ends finish separately, hence the wait for both.
    LinkPair() {
        listener.SetLocalPort(0);
        EXPECT_TRUE(listener.Listen("127.0.0.1"));
        QObject::connect(&listener, &TcpSocket::ConnectionRequest,
                         [this](int id) { accepted = host.Accept(id); });
        client.Connect("127.0.0.1", listener.LocalPort());
        EXPECT_TRUE(
            waitFor([this] { return accepted && client.State() == SocketState::Connected; }));
    }
    TcpSocket listener, host, client;
    // The logs must stay declared below the sockets: members are initialised in this order, and
    // each log connects to its socket at once.
    EventLog hostLog{host}, clientLog{client};
    bool accepted = false;
};

TEST(TcpSocket, ListenOnPortZeroReportsTheChosenPort) {
    TcpSocket listener;
    listener.SetLocalPort(0);
    ASSERT_TRUE(listener.Listen("127.0.0.1"));
    EXPECT_GT(listener.LocalPort(), 0);
    EXPECT_EQ(listener.State(), SocketState::Listening);
}

TEST(TcpSocket, ConnectRaisesConnectAndDataFlowsBothWays) {
    LinkPair link;
    // The whole list is compared, so a second Connect or an early Error would fail here too.
    EXPECT_EQ(link.clientLog.events, std::vector<std::string>{"Connect"});
    EXPECT_TRUE(link.client.SendData("rom Anna"));
    EXPECT_TRUE(waitFor([&] { return link.hostLog.data == "rom Anna"; }));
    EXPECT_TRUE(link.host.SendData("gam"));
    EXPECT_TRUE(waitFor([&] { return link.clientLog.data == "gam"; }));
    EXPECT_EQ(link.hostLog.count("Close") + link.hostLog.count("Error"), 0);
}

TEST(TcpSocket, SendCompleteFollowsASend) {
    LinkPair link;
    int completes = 0;
    QObject::connect(&link.host, &TcpSocket::SendComplete, [&] { ++completes; });
    ASSERT_TRUE(link.host.SendData("full"));
    EXPECT_TRUE(waitFor([&] { return completes > 0; }));
}

// Who ends the link, and which side must see a Close event.
struct EndCase {
    const char* name;
    std::function<void(LinkPair&)> end;
    int hostCloses;
    int clientCloses;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class TcpSocketEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(TcpSocketEnd, CloseIsRaisedOnlyForTheOtherSidesEnd) {
    LinkPair link;
    GetParam().end(link);
    // The full 300 ms are spent on purpose: stopping at the expected Close would miss a second
    // one, or one raised on the side that closed itself.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(link.hostLog.count("Close"), GetParam().hostCloses);
    EXPECT_EQ(link.clientLog.count("Close"), GetParam().clientCloses);
    EXPECT_EQ(link.hostLog.count("Error"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TcpSocketEnd,
    ::testing::Values(EndCase{"ClientCloses", [](LinkPair& l) { l.client.Close(); }, 1, 0},
                      EndCase{"HostCloses", [](LinkPair& l) { l.host.Close(); }, 0, 1},
                      EndCase{"ClientResets",
                              [](LinkPair& l) {
                                  // Unread data at the close makes the system reset the link.
                                  l.host.SendData("unread");
                                  waitFor([] { return false; }, 100);
                                  l.client.Close();
                              },
                              1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TcpSocket, SendOnALinkThatIsNotConnectedIsFalse) {
    TcpSocket never;
    EXPECT_FALSE(never.SendData("gam"));
    LinkPair link;
    link.client.Close();
    EXPECT_FALSE(link.client.SendData("gam"));
    // The host learns of the other side's end only through events, so it must see the Close before
    // the next send tests a finished link.
    ASSERT_TRUE(waitFor([&] { return link.hostLog.count("Close") == 1; }));
    // The host's side after the other's close: no exception, no signal, false or dropped.
    link.host.SendData("gam");
}

TEST(TcpSocket, WritingIntoAResetLinkKillsNothing) {
    LinkPair link;
    link.host.SendData("unread");
    waitFor([] { return false; }, 100);
    link.client.Close();
    // Keep writing while the reset arrives: a broken pipe must not end the process.
    const std::string block(64 * 1024, 'g');
    // 50 blocks of 64 KiB are about 3.2 MB. Events run between the writes, so the end of the link
    // is noticed partway and later sends meet a closed socket; their results are ignored because
    // either is allowed.
    for (int i = 0; i < 50; ++i) {
        link.host.SendData(block);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(waitFor([&] { return link.hostLog.count("Close") == 1; }));
}

TEST(TcpSocket, ConnectToAPortNobodyListensOnRaisesError) {
    TcpSocket probe;
    probe.SetLocalPort(0);
    ASSERT_TRUE(probe.Listen("127.0.0.1"));
    // The port must be read before Close; afterwards it is a free port that nobody listens on.
    const int port = probe.LocalPort();
    probe.Close();
    TcpSocket client;
    EventLog log(client);
    client.Connect("127.0.0.1", port);
    EXPECT_TRUE(waitFor([&] { return log.count("Error") == 1; }));
    EXPECT_EQ(log.count("Connect"), 0);
}

TEST(TcpSocket, WhileRestrictedToLoopbackOtherHostsAreNeverContacted) {
    torvane::net::RestrictToLoopback(true);
    TcpSocket client;
    EventLog log(client);
    // Connect reports the refusal as an Error event, not through a return value, and the socket
    // ends up Closed.
    client.Connect("192.0.2.1", 1358);
    EXPECT_TRUE(waitFor([&] { return log.count("Error") == 1; }));
    EXPECT_EQ(client.State(), SocketState::Closed);
    // The restriction belongs to the process, not to this socket, so it is lifted for later tests.
    // The checks above are EXPECTs, which carry on after a failure, so this line is still reached.
    torvane::net::RestrictToLoopback(false);
}

TEST(TcpSocket, ARequestNobodyAcceptsIsClosed) {
    TcpSocket listener;
    listener.SetLocalPort(0);
    ASSERT_TRUE(listener.Listen("127.0.0.1"));
    TcpSocket client;
    EventLog log(client);
    // No handler is connected to ConnectionRequest, so nothing calls Accept; the client must then
    // see a Close rather than hang on an open link.
    client.Connect("127.0.0.1", listener.LocalPort());
    EXPECT_TRUE(waitFor([&] { return log.count("Close") == 1; }));
}

} // namespace
