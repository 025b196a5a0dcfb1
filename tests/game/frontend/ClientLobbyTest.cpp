/*
 * Feeds the client lobby through the lobby services, as a host's messages would, then checks
 * captions, the name popup and the calls that reach the recorded links. The options arrive by slot
 * number, the lobby shows them in its caption array, and a typed name goes out through the links.
 */
#include "SetupFixture.h"

#include "frmMenuMultiplayerClientLobby.h"

namespace torvane::test {
namespace {

class ClientLobby : public SetupTest {
protected:
    frmMenuMultiplayerClientLobby& lobby() {
        return forms::Instance<frmMenuMultiplayerClientLobby>();
    }
};

TEST_F(ClientLobby, ShowsTheHostsOptionsAndMarksTheOwnSlot) {
    LobbyServices& services = *GetLobbyServices();
    // Player numbers count from 1 and buttons from 0, so player 4 owns button 3.
    GameSettings().myPlayerNumber = 4;
    services.SetClientTextOpt(0, "Ann");
    services.SetClientTextOpt(4, "60 ");
    // The map travels as a number and is shown as its name: 3 becomes "Snowy Hills" in option 8.
    services.SetClientMap(3);
    services.SetClientOwnSlot(4);
    EXPECT_TRUE(lobby().isVisible());
    EXPECT_EQ(lobby().TextOpt[0]->Caption(), "Ann");
    EXPECT_EQ(lobby().TextOpt[4]->Caption(), "60 ");
    EXPECT_EQ(lobby().TextOpt[8]->Caption(), "Snowy Hills");
    EXPECT_EQ(lobby().TextBtn(3).Caption(), Language().L_MPLAYER_YOURNAME);

    // Only the own slot's button opens the name popup.
    click(lobby().TextBtn(1));
    click(lobby().TextBtn(2));
    EXPECT_FALSE(popupOpen());
    click(lobby().TextBtn(3));
    ASSERT_TRUE(popupOpen());
    EXPECT_EQ(popup().height(), 24);
    // A name that begins like a computer player's is refused, and the popup stays open for another
    // try.
    popup().TextBox->SetText("(CPU) me");
    emit popup().TextBox->returnPressed();
    EXPECT_TRUE(popupOpen());
    popup().TextBox->SetText("Dora");
    emit popup().TextBox->returnPressed();
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(links.calls.back(), "SendJoin Dora");
    EXPECT_EQ(lobby().TextOpt[3]->Caption(), ""); // shown with the host's next message
}

TEST_F(ClientLobby, LeaveClosesTheLinkAndReturnsToTheMenu) {
    GetLobbyServices()->SetClientTextOpt(0, "Ann");
    click(lobby().TextBtn(frmMenuMultiplayerClientLobby::LeaveButton));
    settle();
    EXPECT_EQ(links.calls.back(), "LeaveServer");
    EXPECT_FALSE(forms::IsLoaded<frmMenuMultiplayerClientLobby>());
    EXPECT_TRUE(forms::IsLoaded<frmMainMenu>());
}

} // namespace
} // namespace torvane::test
