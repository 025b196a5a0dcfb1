/*
 * Exercises the short text exchanges and small HTTP fetches used for discovery, with both ends
 * inside the test process on loopback. Scripted servers feed the clients split, oversized or
 * absent replies, and plain Qt sockets play the prober towards ProbeAnswerer. Results arrive as
 * signals, so each test starts an exchange and then runs events through WaitFor until a result or
 * a deadline. The last test needs no network and picks an address from made-up interface lists.
 */
#include "ContactGuard.h"
#include "HttpFetch.h"
#include "LocalAddress.h"
#include "NetTestServers.h"
#include "ProbeAnswerer.h"
#include "TextLink.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/socket.h>

using namespace torvane;
using namespace torvane::net;
using torvane::test::ScriptedServer;
using torvane::test::WaitFor;

namespace {

// Every test on this fixture starts restricted to loopback. The setting is not undone afterwards,
// so it stays on for whatever runs next in the same process.
class NetTest : public testing::Test {
protected:
    void SetUp() override { RestrictToLoopback(true); }
};

// Build it before Open, so that no signal is missed, and keep it in place, since the connected
// lambdas hold its address. An empty reply still counts as done, because reply is then set, only
// to no bytes.
struct Gathered {
    std::optional<QByteArray> reply;
    QString peer;
    bool failed = false;
    explicit Gathered(TextLink& link) {
        QObject::connect(&link, &TextLink::replied, [this](QByteArray r, QString p) {
            reply = r;
            peer = p;
        });
        QObject::connect(&link, &TextLink::failed, [this] { failed = true; });
    }
    bool done() const { return reply || failed; }
};

} // namespace

TEST_F(NetTest, ContactGuardLetsOnlyLoopbackThrough) {
    // Names and all of 127.x.x.x may pass, but the IPv6 loopback and an empty host may not. The
    // refusal shows at once in the return value of Open and Fetch, with no events run.
    for (const char* host : {"127.0.0.1", "127.5.6.7", "localhost"})
        EXPECT_TRUE(MayContact(host)) << host;
    for (const char* host : {"10.0.0.1", "192.168.0.2", "example.org", "::1", ""})
        EXPECT_FALSE(MayContact(host)) << host;
    TextLink link;
    EXPECT_FALSE(link.Open("192.168.0.2", 1357, "Blubb"));
    HttpFetch fetch;
    EXPECT_FALSE(fetch.Fetch("http://203.0.113.9/ip-address.php"));
}

TEST_F(NetTest, TextLinkGathersASplitReplyUntilTheServerCloses) {
    ScriptedServer server;
    // The pieces do not match the fields of the reply; the link must join them and report once,
    // when the server closes.
    server.pieces = {"015", "2308", "10.1.2.3Bob"};
    TextLink link;
    Gathered result(link);
    ASSERT_TRUE(link.Open("127.0.0.1", server.port(), "get"));
    ASSERT_TRUE(WaitFor([&] { return result.done(); }));
    EXPECT_EQ(result.reply, QByteArray("0152308"
                                       "10.1.2.3Bob"));
    EXPECT_EQ(result.peer, "127.0.0.1");
    EXPECT_EQ(server.received.at(0), "get");
}

TEST_F(NetTest, TextLinkEndsAtItsLimits) {
    ScriptedServer server;
    server.pieces = {QByteArray(10000, 'a'), QByteArray(10000, 'b')};
    TextLink link;
    Gathered result(link);
    link.Open("127.0.0.1", server.port(), "get");
    ASSERT_TRUE(WaitFor([&] { return result.done(); }));
    // 20000 bytes are offered and 16384 kept, all 10000 of the first piece and 6384 of the second.
    // Reaching the limit yields a reply, not a failure.
    EXPECT_EQ(result.reply->size(), 16384);

    ScriptedServer silent;
    // This server has nothing to send and does not close, so only the link's own limits can end
    // the wait, and that must count as a failure.
    silent.closeAfter = false;
    TextLink waiting;
    waiting.SetLimits({100, 300, 16384});
    Gathered none(waiting);
    waiting.Open("127.0.0.1", silent.port(), "get");
    ASSERT_TRUE(WaitFor([&] { return none.done(); }));
    EXPECT_TRUE(none.failed);
}

TEST_F(NetTest, TextLinkToAClosedPortFails) {
    quint16 closedPort;
    {
        // Port 0 lets the system choose a free port; leaving the block destroys the server, so
        // nobody listens there when the link opens.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    TextLink link;
    Gathered result(link);
    link.Open("127.0.0.1", closedPort, "Blubb");
    ASSERT_TRUE(WaitFor([&] { return result.done(); }));
    EXPECT_TRUE(result.failed);
}

TEST_F(NetTest, ProbeAnswererAnswersEachConnectionOnce) {
    // A prober may shut its sending side right after the probe ("nc -N").
    struct Probe {
        std::vector<QByteArray> pieces;
        bool halfClose;
    };
    const std::vector<Probe> probes = {
        {{"Blubb"}, false}, {{"Bl", "ubb"}, false}, {{"Blubb"}, true}};
    int built = 0;
    // The number in the answer shows how often it was built: 11Ann1, 11Ann2, 11Ann3. A split probe
    // that triggered an answer per piece would push the count past 3.
    ProbeAnswerer answerer([&] { return QByteArray("11Ann") + QByteArray::number(++built); });
    ASSERT_TRUE(answerer.Listen("127.0.0.1", 0));

    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.halfClose ? "half-closed" : "open");
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", answerer.Port());
        ASSERT_TRUE(socket.waitForConnected(2000));
        for (size_t i = 0; i < probe.pieces.size(); ++i) {
            if (i > 0)
                WaitFor([] { return false; }, 50);
            socket.write(probe.pieces[i]);
            socket.flush();
        }
        if (probe.halfClose) { // at once, before the answer can come and close the link
            ASSERT_EQ(::shutdown(static_cast<int>(socket.socketDescriptor()), SHUT_WR), 0);
        }
        QByteArray answer;
        // The answer may come in parts, so bytes are collected until the answerer closes; the read
        // after the wait picks up those that came with the close.
        WaitFor([&] {
            answer += socket.readAll();
            return socket.state() != QAbstractSocket::ConnectedState;
        });
        answer += socket.readAll();
        EXPECT_EQ(answer, QByteArray("11Ann") + QByteArray::number(built));
    }
    EXPECT_EQ(built, 3);
}

TEST_F(NetTest, ASecondProbeDropsTheFirst) {
    ProbeAnswerer answerer([] { return QByteArray("11"); });
    ASSERT_TRUE(answerer.Listen("127.0.0.1", 0));
    QTcpSocket first, second;
    first.connectToHost("127.0.0.1", answerer.Port());
    ASSERT_TRUE(first.waitForConnected(2000));
    // A client counts as connected once the system completes the handshake, before the answerer
    // has taken the link. Running events here lets it take the first before the second arrives.
    WaitFor([] { return false; }, 50);
    second.connectToHost("127.0.0.1", answerer.Port());
    ASSERT_TRUE(second.waitForConnected(2000));
    EXPECT_TRUE(WaitFor([&] { return first.state() == QAbstractSocket::UnconnectedState; }));
    second.write("Blubb");
    EXPECT_TRUE(WaitFor([&] { return second.bytesAvailable() >= 2; }));
    EXPECT_EQ(second.readAll(), "11");
}

TEST_F(NetTest, ProbeAnswererReportsABusyPort) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    // The holder keeps the port for the whole test, so Listen must return false rather than share
    // it.
    ProbeAnswerer answerer([] { return QByteArray("11"); });
    EXPECT_FALSE(answerer.Listen("127.0.0.1", holder.serverPort()));
}

namespace {

// Answers every request with one raw HTTP response.
std::optional<QByteArray> fetchFrom(const QByteArray& response, int timeoutMs = 5000,
                                    bool answer = true) {
    ScriptedServer server;
    server.closeAfter = true;
    if (answer)
        server.pieces = {response};
    HttpFetch fetch;
    fetch.SetTimeout(timeoutMs);
    // The outer optional says whether finished was raised, the inner one whether it carried a
    // body. Both kinds of absence come back as nullopt, but a missing signal also fails the
    // WaitFor check.
    std::optional<std::optional<QByteArray>> result;
    QObject::connect(&fetch, &HttpFetch::finished,
                     [&](std::optional<QByteArray> body) { result = body; });
    EXPECT_TRUE(fetch.Fetch(QString("http://127.0.0.1:%1/ip-address.php").arg(server.port())));
    EXPECT_FALSE(fetch.Fetch(QString("http://127.0.0.1:%1/").arg(server.port()))); // one at a time
    EXPECT_TRUE(WaitFor([&] { return result.has_value(); }, 8000));
    return result.value_or(std::nullopt);
}

QByteArray httpResponse(const QByteArray& status, const QByteArray& body,
                        const QByteArray& extra = {}) {
    // The blank line that ends the headers follows extra directly, so extra must bring its own
    // line end.
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

} // namespace

TEST_F(NetTest, HttpFetchGivesTheBodyOfAPlainAnswer) {
    const QByteArray body = QByteArray(77, 'x') + "203.0.113.9\n";
    EXPECT_EQ(fetchFrom(httpResponse("200 OK", body)), body);
}

TEST_F(NetTest, HttpFetchRefusesRedirectsOversizeAndSilence) {
    // Each refusal still raises finished, without a body: a redirect is not followed, 5000 bytes
    // are too many, and a 404 gives none of its text.
    EXPECT_EQ(fetchFrom(httpResponse("302 Found", "", "Location: http://127.0.0.1:1/\r\n")),
              std::nullopt);
    EXPECT_EQ(fetchFrom(httpResponse("200 OK", QByteArray(5000, 'x'))), std::nullopt);
    EXPECT_EQ(fetchFrom(httpResponse("404 Not Found", "no")), std::nullopt);
    EXPECT_EQ(fetchFrom({}, 300, false), std::nullopt);
    HttpFetch fetch;
    EXPECT_FALSE(fetch.Fetch(""));
    EXPECT_FALSE(fetch.Fetch("ftp://127.0.0.1/x"));
}

TEST(LocalAddressTest, FirstUpNonLoopbackIPv4ElseLoopback) {
    EXPECT_EQ(LocalIPv4({}), "127.0.0.1");
    EXPECT_EQ(LocalIPv4({{true, true, "127.0.0.1"}, {false, false, "10.0.0.5"}}), "127.0.0.1");
    EXPECT_EQ(LocalIPv4({{true, true, "127.0.0.1"},
                         {true, false, ""},
                         {true, false, "192.168.0.17"},
                         {true, false, "10.0.0.5"}}),
              "192.168.0.17");
}
