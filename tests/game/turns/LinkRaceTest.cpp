#include "ComputerPlayer.h"
#include "LinkFixture.h"
#include "frmConClient.h"

namespace torvane::test {
namespace {

// A broadcast that names a player while his report is on its way must not give
// him a second turn: the tick is driven by hand so the order is fixed.
class LinkRace : public LinkTest {
protected:
    void launch(Players players) {
        LaunchSettings(players);
        host().Launch();
        host().Timer2.SetEnabled(true); // its own ticks never come: an hour apart
        GameState().currentPlayer = 2;
    }
    static frmConHost& host() { return forms::Instance<frmConHost>(); }
    static void tick() { emit host().Timer2.tick(); }
    int count(const std::vector<std::string>& calls, const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : calls)
            n += call.starts_with(prefix);
        return n;
    }
};

TEST_F(LinkRace, AComputerPlaysOnceWhenTwoBroadcastsNameIt) {
    startHost();
    InitForAI(2);
    ASSERT_TRUE(WaitFor([&] { return joins(2) > 0; }));
    launch({2, 0, 0});
    Kreuzungen[10].Besitzer = 2; // a frontier: each turn makes four moves
    tick();
    tick(); // both wait on the computer's socket
    ASSERT_TRUE(WaitFor([&] { return count(view.calls, "SendUnit") > 0; }));
    tick(); // before the host has read the report
    RunEventsFor(150);
    EXPECT_EQ(count(view.calls, "SendUnit"), 4);
    EXPECT_EQ(count(view.calls, "UpdateSettings False"), 1);
    EXPECT_EQ(GameState().currentPlayer, 1);
    EXPECT_EQ(GameState().currentTurn, 2);
}

TEST_F(LinkRace, ASameScreenPlayerStartsOneTurnWhenABroadcastWaitsAsHeReports) {
    startHost();
    GameSettings().Player2_Name = "Anna";
    ConnectHotseatLink(2);
    ASSERT_TRUE(WaitFor([&] { return joins(2) > 0; }));
    EXPECT_TRUE(HotseatClient(2).concmpl);
    EXPECT_EQ(lobby.textOpt[1], "Anna");
    launch({1, 1, 0});
    tick();
    ASSERT_TRUE(WaitFor([&] { return count(windows.calls, "BeginneZug 2") == 1; }));
    tick(); // names him during his turn: ignored
    RunEventsFor(50);
    tick(); // waits on his socket as he reports
    HotseatClient(2).SendTurnReport(2);
    tick(); // before the host has read the report
    RunEventsFor(150);
    EXPECT_EQ(count(windows.calls, "BeginneZug 2"), 1);
    EXPECT_EQ(GameState().currentPlayer, 3);
    EXPECT_EQ(count(view.calls, "UpdateSettings False"), 1);
}

} // namespace
} // namespace torvane::test
