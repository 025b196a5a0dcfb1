// Whole games over the real link between separate processes on 127.0.0.1.

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// The lines a peer printed, by their first word.
struct PeerOutput {
    // Equal keys keep their insertion order, so all("TURN") gives the turns in the order they were
    // printed.
    std::multimap<std::string, std::string> lines;
    std::vector<std::string> all(const std::string& word) const {
        std::vector<std::string> found;
        auto [from, to] = lines.equal_range(word);
        for (auto it = from; it != to; ++it)
            found.push_back(it->second);
        return found;
    }
    // An empty result can mean that the word is absent, that it came more than once, or that
    // nothing followed it.
    std::string one(const std::string& word) const {
        auto found = all(word);
        return found.size() == 1 ? found.front() : "";
    }
};

// Each line is cut at its first space: "TURN 3" is stored under "TURN" with the value "3". A line
// without a space gets an empty value, and blank lines are dropped.
PeerOutput parse(const QByteArray& text) {
    PeerOutput out;
    for (const QByteArray& line : text.split('\n')) {
        const std::string s = line.toStdString();
        const size_t space = s.find(' ');
        if (!s.empty())
            out.lines.emplace(s.substr(0, space),
                              space == std::string::npos ? "" : s.substr(space + 1));
    }
    return out;
}

// The function returns void because ASSERT_TRUE needs that. A failed start leaves this helper
// only; the calling test runs on.
void start(QProcess& process, const QStringList& arguments) {
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(LINK_PEER, arguments);
    ASSERT_TRUE(process.waitForStarted(5000));
}

// These are EXPECT checks, so a peer that failed still hands back what it printed.
PeerOutput finish(QProcess& process, const char* who) {
    EXPECT_TRUE(process.waitForFinished(40000)) << who;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << who;
    EXPECT_EQ(process.exitCode(), 0) << who << ": " << process.readAllStandardError().toStdString();
    return parse(process.readAllStandardOutput());
}

TEST(LinkPlay, AHostAComputerAndTwoClientsPlayToPlayerOnesWin) {
    QProcess host, anna, ben;
    start(host, {"host", "3"});
    std::string port;
    // The clients need the port before they can start. Lines read here leave the buffer, so
    // finish() later parses only what follows them.
    while (port.empty() && host.waitForReadyRead(10000)) {
        const std::string line = host.readLine().toStdString();
        // "PORT 5123\n" gives "5123": five characters are skipped and the line end is cut off.
        if (line.starts_with("PORT "))
            port = line.substr(5, line.find_first_of("\r\n") - 5);
    }
    ASSERT_FALSE(port.empty());
    start(anna, {"client", QString::fromStdString(port), "Anna"});
    start(ben, {"client", QString::fromStdString(port), "Ben"});
    const PeerOutput hostOut = finish(host, "host");
    const PeerOutput annaOut = finish(anna, "Anna");
    const PeerOutput benOut = finish(ben, "Ben");

    // Four rounds of 1, 2, 3, 4, then player 1's winning turn.
    std::vector<std::string> expected;
    // Three passes add twelve entries, and the closing "1" makes thirteen.
    for (int round = 0; round < 3; ++round)
        for (const char* player : {"1", "2", "3", "4"})
            expected.push_back(player);
    expected.push_back("1");
    EXPECT_EQ(hostOut.all("TURN"), expected);
    // Whoever joined first holds slot 3.
    std::vector<std::vector<std::string>> clientTurns{annaOut.all("TURN"), benOut.all("TURN")};
    // Sorting makes the comparison independent of which client connected first.
    std::sort(clientTurns.begin(), clientTurns.end());
    EXPECT_EQ(clientTurns,
              (std::vector<std::vector<std::string>>{{"3", "3", "3"}, {"4", "4", "4"}}));

    // Checked first, since two missing boards would otherwise compare equal as empty strings.
    ASSERT_FALSE(hostOut.one("BOARD").empty());
    EXPECT_EQ(annaOut.one("BOARD"), hostOut.one("BOARD"));
    EXPECT_EQ(benOut.one("BOARD"), hostOut.one("BOARD"));

    const std::string result = hostOut.one("RESULT");
    ASSERT_TRUE(result.starts_with("Win! Host wins!")) << result;
    // The clients count their own turns; the points are the host's.
    const std::string points = result.substr(result.find(", "));
    EXPECT_EQ(annaOut.one("RESULT").substr(annaOut.one("RESULT").find(", ")), points);
    EXPECT_EQ(benOut.one("RESULT"), annaOut.one("RESULT"));
    for (const PeerOutput* out : {&hostOut, &annaOut, &benOut})
        EXPECT_EQ(out->all("RECORD").size(), 1u);
}

TEST(LinkPlay, ThreeComputersPlayManyGamesAndTheTablesStaySound) {
    QProcess soak;
    start(soak, {"soak", "12", "20261217"});
    const PeerOutput out = finish(soak, "soak");
    EXPECT_EQ(out.all("FAIL"), std::vector<std::string>{});
    // The space after 12 keeps a count such as 120 from matching.
    EXPECT_TRUE(out.one("GAMES").starts_with("12 ")) << out.one("GAMES");
}

} // namespace
