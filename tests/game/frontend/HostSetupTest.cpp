/*
 * Exercises the host's setup window: its default options, popups, name rules, list registration,
 * address check and ways out. Most steps click a button and choose a popup entry, then read the
 * option it set; network steps talk to the window's own listener or to scripted servers on
 * loopback. Calls to the game server end up in the recorded links.
 */
#include "SetupFixture.h"

#include "ProbeAnswerer.h"
#include "TextLink.h"

#include <QTcpSocket>

namespace torvane::test {
namespace {

using HostSetup = SetupTest;

TEST_F(HostSetup, OpensWithTheDefaultOptionsAndAnswersProbes) {
    const clsLanguage& text = Language();
    EXPECT_EQ(host().Fenstertitel->Caption(), text.L_HOST_CAPTION);
    EXPECT_EQ(host().Option(0), "Ann");
    EXPECT_EQ(slotCaptions(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(host().Option(4), "120");
    EXPECT_EQ(host().Option(5), text.L_MPLAYER_YES);
    EXPECT_EQ(host().Option(6), text.L_MPLAYER_NORMAL);
    EXPECT_EQ(host().Option(8), "Tropical Island");
    EXPECT_EQ(host().TextBox->Text(), "scanning...");
    EXPECT_EQ(links.calls.front(), "OpenServer");

    QTcpSocket probe;
    // The listener was opened on port 0, so the real port has to be asked for.
    probe.connectToHost("127.0.0.1", host().Listener->Port());
    ASSERT_TRUE(probe.waitForConnected(2000));
    probe.write("Blubb");
    QByteArray answer;
    // The answer may come in pieces, so it is collected until the host closes the connection; the
    // read after the loop picks up what came with the close.
    WaitFor([&] {
        answer += probe.readAll();
        return probe.state() == QAbstractSocket::UnconnectedState;
    });
    EXPECT_EQ(answer + probe.readAll(), "11Ann");
}

TEST_F(HostSetup, PopupChoicesSetTheirOptions) {
    const clsLanguage& text = Language();
    // Button and option share a number here; entry counts from 0 within the popup.
    struct Case {
        int button, entry, option;
        std::string expected;
    } cases[] = {
        {4, 0, 4, "030 "},
        {4, 3, 4, "120 "},
        {5, 1, 5, text.L_MPLAYER_NO},
        {5, 0, 5, text.L_MPLAYER_YES},
        {6, 0, 6, text.L_MPLAYER_LESS},
        {6, 2, 6, text.L_MPLAYER_MANY},
        {7, 2, 7, "2"},
        {7, 0, 7, "0"},
        {8, 2, 8, "Snowy Hills"},
        {8, 3, 8, "Glass City"},
    };
    for (const Case& c : cases) {
        choose(c.button, c.entry);
        EXPECT_EQ(host().Option(c.option), c.expected) << c.button << "/" << c.entry;
        EXPECT_FALSE(popupOpen());
    }
    // Map numbers count from 1, so the last case, entry 3, selects map 4.
    EXPECT_EQ(host().SelectedMapNum, 4);
}

TEST_F(HostSetup, PopupHeightsFollowTheirEntries) {
    // Each row of a popup adds 24 to its height: the host's own name takes one row, a player slot
    // three, yes or no two. Buttons 0 to 3 are the names, so these show the text box.
    for (auto [button, height] :
         {std::pair{0, 24}, std::pair{1, 72}, std::pair{5, 48}, std::pair{7, 96}}) {
        click(host().TextBtn(button));
        EXPECT_EQ(popup().height(), height) << button;
        EXPECT_EQ(popup().TextBox->isVisible(), button <= 3) << button;
    }
    // A click on another button closes the open popup and opens its own.
    EXPECT_EQ(popup().BoxUsing, 0);
}

TEST_F(HostSetup, NameBoxesRefusePosersAndEmptyNamesAndCutLongOnes) {
    for (const std::string refused : {"(CPU) Red", ""}) {
        typeName(0, refused);
        EXPECT_TRUE(popupOpen()) << refused;
        EXPECT_EQ(host().Option(0), "Ann");
    }
    // Names are cut at 99 characters instead of being refused, so the popup closes.
    typeName(0, std::string(150, 'z'));
    EXPECT_EQ(host().Option(0), std::string(99, 'z'));
    EXPECT_FALSE(popupOpen());
}

TEST_F(HostSetup, RegistersWithTheListAndRepeatsOnlyAfterMapsAddsAndNames) {
    // The list address must be in the settings before the setup loads, so the current window goes
    // first and host() below builds a new one.
    forms::Unload<frmMenuMultiplayerHost>();
    settle();
    ScriptedServer list;
    list.closeAfter = false;
    GameSettings().InetMainServer = "127.0.0.1:" + std::to_string(list.port());
    ASSERT_TRUE(WaitFor([&] {
        return host().InetBroadcast->Connected() && list.received.size() == 1 &&
               list.received[0] == "set11Ann";
    }));
    // Time, high score, shares and the option of button 7 send nothing; the map choice after them
    // does.
    choose(4, 1);
    choose(5, 1);
    choose(6, 0);
    choose(7, 1);
    choose(8, 2);
    // The first message, "set11Ann", is 8 characters long, so anything longer means a second one
    // has begun.
    ASSERT_TRUE(WaitFor([&] { return list.received[0].size() > 8; }));
    // The condition is never true, so this waits the full 100 ms and gives a surplus message time
    // to show up.
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(list.received[0], "set11Annset31Ann");
    // The first digit followed the map, from 1 to 3; the second counts players, so a computer in
    // slot 2 turns "set31Ann" into "set32Ann".
    choose(2, 2);
    ASSERT_TRUE(WaitFor([&] { return list.received[0].endsWith("set32Ann"); }));
}

TEST_F(HostSetup, NoListHostMeansNoRegistrationLink) {
    EXPECT_FALSE(host().InetBroadcast->Connected());
    host().SendRegistration(); // nothing to send on, nothing fails
}

TEST_F(HostSetup, AddressCheckShowsOffLanOrTheInternetAddress) {
    // The fixture lists no network interfaces, so the check falls back to loopback and reports
    // OFF.
    host().IPScanner_Tick();
    EXPECT_EQ(host().status->Caption(), "OFF");
    EXPECT_EQ(host().TextBox->Text(), "127.0.0.1");

    NetworkEndpoints().Interfaces = [] {
        return std::vector<net::InterfaceAddress>{{true, true, "127.0.0.1"},
                                                  {true, false, "192.168.0.17"}};
    };
    host().IPScanner_Tick();
    EXPECT_EQ(host().status->Caption(), "LAN");
    EXPECT_EQ(host().LocalIP, "192.168.0.17");

    // The address is expected after 77 leading characters. The second body has just a line end
    // there, so the status stays at LAN.
    for (auto [body, status] : {std::pair{QByteArray(77, 'x') + "203.0.113.9\n", "INET"},
                                std::pair{QByteArray(77, 'x') + "\n", "LAN"}}) {
        ScriptedServer page;
        page.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body};
        GameSettings().PublicAddressPage =
            QString("http://127.0.0.1:%1/ip-address.php").arg(page.port()).toStdString();
        // Emptied so that the wait below ends on this round's result and not on the last one's.
        host().status->SetCaption("");
        host().IPScanner_Tick();
        ASSERT_TRUE(WaitFor([&] { return !host().status->Caption().empty(); }));
        EXPECT_EQ(host().status->Caption(), status);
    }
    EXPECT_EQ(host().TextBox->Text(), "192.168.0.17");
}

TEST_F(HostSetup, ABusyGamePortLeavesNoSetup) {
    forms::Unload<frmMenuMultiplayerHost>();
    settle();
    // Makes OpenServer fail, and has to be set before host() loads the setup that calls it.
    links.portBusy = true;
    host();
    WaitFor([&] { return !messages.empty(); }, 1000);
    settle();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(forms::IsLoaded<frmMenuMultiplayerHost>());
    EXPECT_TRUE(forms::IsLoaded<frmMainMenu>());
}

TEST_F(HostSetup, OpeningASlotEmptiesItAndClosesItsLink) {
    host().SetOption(2, "Bob");
    host().SetConnected(2, true);
    // Entry 1 opens the slot again: the name goes, the lamp turns red and the link is closed.
    choose(2, 1);
    EXPECT_EQ(host().Option(2), "");
    EXPECT_EQ(host().Connected[2]->FillColor(), QColor(255, 0, 0));
    EXPECT_EQ(links.calls.back(), "CloseSlotLink 2");
}

TEST_F(HostSetup, CancelClosesServerAndReturnsToTheMenu) {
    click(host().TextBtn(frmMenuMultiplayerHost::CancelButton));
    settle();
    EXPECT_FALSE(forms::IsLoaded<frmMenuMultiplayerHost>());
    EXPECT_TRUE(forms::IsLoaded<frmMainMenu>());
    EXPECT_EQ(links.calls.back(), "CloseServer");
    EXPECT_EQ(forms::Instance<Musik>().InMenu, 1);
}

} // namespace
} // namespace torvane::test
