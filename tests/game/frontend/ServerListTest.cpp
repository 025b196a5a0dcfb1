/*
 * Tests the multiplayer server list from the parsing of a reply up to the window's buttons.
 * Replies built by listReply feed a ServerTable directly, or reach the window through a scripted
 * local server. Scans are observed through a replaced probe function, while direct connections
 * talk to a real host window on 127.0.0.1. Network results arrive through the event loop, so those
 * tests wait for a condition before they read the columns.
 */
#include "SetupFixture.h"

#include "ProbeAnswerer.h"
#include "ServerTable.h"
#include "TextLink.h"
#include "VScrollBar.h"
#include "frmMenuMultiplayerClient.h"

namespace torvane::test {
namespace {

std::string listReply(int used) {
    std::string reply;
    for (int i = 1; i <= used; ++i) {
        const std::string address = "10.0.0." + std::to_string(i);
        const std::string record = "11" + std::string(address.size() < 10 ? "0" : "") +
                                   std::to_string(address.size()) + address + "n" +
                                   std::to_string(i);
        // Three digits and the terminating zero; the longest record used here, for entry 50, has
        // 16 characters.
        char length[4];
        std::snprintf(length, sizeof length, "%03zu", record.size());
        reply += length + record;
    }
    return reply;
}

TEST(ServerTableTest, ScrollRangeAndRowsFollowTheUsedEntries) {
    // Rows are numbered from 1 and ten are shown, so the last useful start is used - 10 + 1: 3 for
    // 12 entries and 41 for 50. With ten entries or fewer it stays at 1, and rows without an entry
    // are blank.
    struct Case {
        int used, scrollMax, first, rows;
        std::string firstAddress;
    } cases[] = {
        {12, 3, 3, 10, "10.0.0.3"},
        {5, 1, 1, 10, "10.0.0.1"},
        {0, 1, 1, 10, ""},
        {50, 41, 41, 10, "10.0.0.41"},
    };
    for (const Case& c : cases) {
        ServerTable table;
        table.Assign(ReadServerListReply(listReply(c.used)));
        EXPECT_EQ(table.ScrollMax(), c.scrollMax) << c.used;
        const auto rows = table.Rows(c.first);
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows) << c.used;
        EXPECT_EQ(rows[0].Address, c.firstAddress) << c.used;
    }
    ServerTable table;
    table.Assign(ReadServerListReply(listReply(50)));
    EXPECT_EQ(table.Rows(41).back().Address, "10.0.0.50");

    ServerTable unused;
    unused.Add({"0.0.0.0", "", "", ""});
    unused.Add({"1.2.3.4", "a", "1", "x"});
    EXPECT_EQ(unused.Rows(1)[0].Address, "1.2.3.4");
    EXPECT_EQ(unused.Rows(1).size(), 9u);
}

class ServerList : public SetupTest {
protected:
    frmMenuMultiplayerClient& list() { return forms::Instance<frmMenuMultiplayerClient>(); }
    std::vector<std::string> column(int i) {
        std::vector<std::string> rows;
        for (int r = 0; r < list().Serverlist[static_cast<size_t>(i)]->ListCount(); ++r)
            rows.push_back(list().Serverlist[static_cast<size_t>(i)]->List(r));
        return rows;
    }
};

TEST_F(ServerList, ScansItsNetworkInOrderFromItsOwnAddress) {
    // With no scan base set, the network to scan comes from the interface address given below. The
    // 1 ms step keeps the full scan well inside the 5 second wait.
    NetworkEndpoints().ScanBase.clear();
    NetworkEndpoints().ScanStepMs = 1;
    NetworkEndpoints().Interfaces = [] {
        return std::vector<net::InterfaceAddress>{{true, false, "192.168.0.17"}};
    };
    // Drops any window already open, so that the next list() call builds one after the endpoints
    // have been set.
    forms::Unload<frmMenuMultiplayerClient>();
    settle();
    std::vector<std::string> probed;
    list().ScanProbe = [&](const std::string& address) { probed.push_back(address); };
    click(list().TextBtn(frmMenuMultiplayerClient::Scan));
    ASSERT_TRUE(WaitFor([&] { return !list().Scanning(); }, 5000));
    // The scan covers .2 to .254, which is 253 addresses. Index i holds the address ending in i +
    // 2, so index 15 is the machine's own .17, which is not left out.
    ASSERT_EQ(probed.size(), 253u);
    EXPECT_EQ(probed.front(), "192.168.0.2");
    EXPECT_EQ(probed[15], "192.168.0.17");
    EXPECT_EQ(probed.back(), "192.168.0.254");

    // A second scan starts again from the first address; Cancel stops it.
    click(list().TextBtn(frmMenuMultiplayerClient::Scan));
    click(list().TextBtn(frmMenuMultiplayerClient::Scan));
    // Index 253 is the first probe of the second scan and 254 that of the third, so clicking Scan
    // during a scan starts over. Nothing is waited for here, so the first probe has to happen
    // before the click returns.
    EXPECT_EQ(probed[253], "192.168.0.2");
    EXPECT_EQ(probed[254], "192.168.0.2");
    click(list().TextBtn(frmMenuMultiplayerClient::Cancel));
    EXPECT_FALSE(list().Scanning());
}

TEST_F(ServerList, ProbesAHostAndJoinsIt) {
    // Loads the host window so that its listener is there to answer; its port is read below
    // instead of being fixed.
    host();
    list().txtInput->SetText("127.0.0.1");
    NetworkEndpoints().ProbePort = host().Listener->Port();
    click(list().TextBtn(frmMenuMultiplayerClient::DirectConnect));
    ASSERT_TRUE(WaitFor([&] { return list().Serverlist[0]->List(0) == "127.0.0.1"; }));
    click(list().TextBtn(frmMenuMultiplayerClient::DirectConnect));
    // Connecting to the same address again adds a second row; duplicates are not merged.
    ASSERT_TRUE(WaitFor([&] { return list().Serverlist[0]->List(1) == "127.0.0.1"; }));
    EXPECT_EQ(column(1)[1], "Ann");
    EXPECT_EQ(column(2)[1], "1");
    EXPECT_EQ(column(3)[1], "Tropical Island");
    EXPECT_EQ(column(0)[2], "");

    click(list().TextBtn(frmMenuMultiplayerClient::Join)); // nothing chosen
    EXPECT_EQ(std::count(links.calls.begin(), links.calls.end(), "JoinServer 127.0.0.1"), 0);
    list().Serverlist[0]->SetListIndex(1);
    click(list().TextBtn(frmMenuMultiplayerClient::Join));
    click(list().TextBtn(frmMenuMultiplayerClient::Join));
    EXPECT_EQ(std::count(links.calls.begin(), links.calls.end(), "JoinServer 127.0.0.1"), 2);
}

TEST_F(ServerList, QueriesTheGameList) {
    ScriptedServer service;
    // Splits the reply inside a record: the first records take 17 bytes each with their prefix, so
    // byte 40 falls 6 bytes into the third. The client has to join the pieces before it reads
    // them.
    service.pieces = {QByteArray::fromStdString(listReply(12)).left(40),
                      QByteArray::fromStdString(listReply(12)).mid(40)};
    GameSettings().InetMainServer = "127.0.0.1:" + std::to_string(service.port());
    click(list().TextBtn(frmMenuMultiplayerClient::Query));
    EXPECT_TRUE(list().Querying());
    ASSERT_TRUE(WaitFor([&] { return !list().Querying(); }));
    EXPECT_EQ(service.received.at(0), "get");
    EXPECT_EQ(list().ServerlistScrollbar->Max(), 3);
    list().ServerlistScrollbar->SetValue(3);
    EXPECT_EQ(column(0).front(), "10.0.0.3");
    EXPECT_EQ(column(0).back(), "10.0.0.12");
}

TEST_F(ServerList, ScrollBarAndProgressBarWearTheDarkSkin) {
    // Twelve entries give the scroll bar a real range of 1 to 3, and the progress bar gets a
    // value, so neither is checked in its empty state.
    list().Servers.Assign(ReadServerListReply(listReply(12)));
    list().UpdateList();
    list().searchprogress->SetValue(3);
    // The element type is spelled out because the two controls have different pointer types, from
    // which no common list type can be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{list().ServerlistScrollbar,
                                                            list().searchprogress})
        EXPECT_EQ(LightPixels(*control), 0) << control->metaObject()->className();
}

TEST_F(ServerList, WithoutAListHostTheQueryEndsAtOnceEmpty) {
    click(list().TextBtn(frmMenuMultiplayerClient::Query));
    EXPECT_FALSE(list().Querying());
    EXPECT_EQ(column(0), std::vector<std::string>(10, ""));
}

TEST_F(ServerList, TheFirstLobbyMessageReplacesItWithTheClientLobby) {
    list();
    // The window goes away in response to this message, so settle() runs the pending deletion
    // before the check.
    GetLobbyServices()->SetClientTextOpt(0, "Ann");
    settle();
    EXPECT_FALSE(forms::IsLoaded<frmMenuMultiplayerClient>());
}

} // namespace
} // namespace torvane::test
