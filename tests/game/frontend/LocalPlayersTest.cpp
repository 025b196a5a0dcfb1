/*
 * Exercises adding computer and same-screen players on the host's setup screen, from the choice in
 * a slot to the link being placed, refused, timed out or cancelled. A choice or a typed name puts
 * the host into the Adding state; with placeLocalPlayers off, that state lasts until it times out
 * or the test feeds in an outcome by hand. Slot n belongs to player n + 1, and slotCaptions lists
 * slots 1 to 3.
 */
#include "SetupFixture.h"

namespace torvane::test {
namespace {

using LocalPlayers = SetupTest;

TEST_F(LocalPlayers, AComputerPlayerLandsInTheChosenSlot) {
    choose(2, 2); // player 3's slot, the computer entry
    EXPECT_TRUE(host().Adding());
    // While the add runs, the open slots other than the chosen one hold a single space; they must
    // be empty again afterwards.
    EXPECT_EQ(slotCaptions(), (std::vector<std::string>{" ", "", " "}));
    ASSERT_TRUE(WaitFor([&] { return !host().Adding(); }));
    EXPECT_EQ(slotCaptions(),
              (std::vector<std::string>{"", "(CPU) " + Language().L_COLOR_BLUE, ""}));
    EXPECT_EQ(host().Connected[2]->FillColor(), QColor(0, 255, 0));
    EXPECT_FALSE(popupOpen());
    EXPECT_TRUE(messages.empty());
}

TEST_F(LocalPlayers, ASameScreenPlayerKeepsTheHostsName) {
    typeName(3, "Dora");
    ASSERT_TRUE(WaitFor([&] { return !host().Adding(); }));
    EXPECT_EQ(slotCaptions(), (std::vector<std::string>{"", "", "Dora"}));
    EXPECT_EQ(GameSettings().Player4_Name, "Dora");
    EXPECT_EQ(GameSettings().Last_Used_Playername, "Ann");
}

TEST_F(LocalPlayers, ATakenSlotCreatesNothing) {
    host().SetOption(1, "Bob");
    choose(1, 2);
    typeName(1, "Dora");
    EXPECT_FALSE(host().Adding());
    EXPECT_EQ(slotCaptions(), (std::vector<std::string>{"Bob", "", ""}));
    // No recorded call may mention Add, so both attempts have to be turned down before a link is
    // asked for.
    for (const std::string& call : links.calls)
        EXPECT_EQ(call.find("Add"), std::string::npos) << call;
}

TEST_F(LocalPlayers, ALinkNeverPlacedTimesOutAndLeavesTheSlotOpen) {
    links.placeLocalPlayers = false;
    choose(1, 2);
    ASSERT_TRUE(WaitFor([&] { return !host().Adding(); }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, Language().L_MPLAYER_DISCONNECT);
    EXPECT_EQ(slotCaptions(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(links.calls.back(), "ReleaseLocalPlayer 2");
}

TEST_F(LocalPlayers, APlayerLostDuringTheWaitStaysGone) {
    links.placeLocalPlayers = false;
    host().SetOption(1, "Bob");
    choose(3, 2);
    EXPECT_EQ(slotCaptions(), (std::vector<std::string>{"Bob", " ", ""}));
    host().SetOption(1, ""); // Bob's link drops while the computer player connects
    host().SlotPlaced(3);
    EXPECT_EQ(slotCaptions(), (std::vector<std::string>{"", "", ""}));
}

TEST_F(LocalPlayers, AFullGameSaysSo) {
    links.placeLocalPlayers = false;
    choose(1, 2);
    host().LocalAddRefused(3);
    // Slot 1 adds player 2, so a refusal meant for player 3 must leave this add running.
    EXPECT_TRUE(host().Adding()) << "another player's refusal";
    host().LocalAddRefused(2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, Language().L_MPLAYER_GAMEFULL);
    EXPECT_FALSE(host().Adding());
}

TEST_F(LocalPlayers, OnlyCancelActsDuringAnAdd) {
    links.placeLocalPlayers = false;
    choose(1, 2);
    click(host().TextBtn(frmMenuMultiplayerHost::LaunchButton));
    click(host().TextBtn(5));
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(host().Adding());
    click(host().TextBtn(frmMenuMultiplayerHost::CancelButton));
    settle();
    EXPECT_FALSE(forms::IsLoaded<frmMenuMultiplayerHost>());
    // Cancelling has to release the pending link, but other calls may follow it, so the whole list
    // is searched.
    EXPECT_NE(std::find(links.calls.begin(), links.calls.end(), "ReleaseLocalPlayer 2"),
              links.calls.end());
}

} // namespace
} // namespace torvane::test
