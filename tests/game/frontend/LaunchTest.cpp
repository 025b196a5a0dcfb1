/*
 * Follows a launch from lobby captions to running game and back to the menu. ApplyLobbyOptions
 * turns the captions into settings and resets the game state; the host's button and the client's
 * StartGame then open the game and start the view, which is a recorder here. The end of the view
 * stops the game, unloads its links and brings back the main menu.
 */
#include "SetupFixture.h"

#include "LobbyLaunch.h"
#include "ProbeAnswerer.h"
#include "Shares.h"
#include "frmMDImain.h"
#include "frmMenuMultiplayerClientLobby.h"

namespace torvane::test {
namespace {

using Launch = SetupTest;

// Options 0 to 3 are the player names, 4 to 7 the game's rules and 8 the map's name; the map
// number is passed separately.
LobbyCaptions lobbyOf(std::array<std::string, 9> options, int map = 1) {
    return LobbyCaptions{std::move(options), map};
}

TEST_F(Launch, OptionsBecomeTheGamesSettings) {
    const clsLanguage& text = Language();
    // Shares and credit survive in shared objects, so the launch has to reset them; the checks at
    // the end expect 0.
    SharesHeld(2, 3) = 7; // left from an earlier game
    GameState().SetKredit(2, 500);
    GameSettings().Last_Used_Avatar = "own.bmp";
    // The time "090 " is read as 90 despite its leading zero and trailing space. The last argument
    // is true for the host and false for a client.
    ApplyLobbyOptions(lobbyOf({"Ann", "(CPU) Green", " ", "", "090 ", text.L_MPLAYER_NO,
                               text.L_MPLAYER_MANY, "2", "Snowy Hills"},
                              3),
                      true);
    const clsGameSettings& settings = GameSettings();
    EXPECT_EQ(settings.TurnTimeLimit, 90);
    EXPECT_FALSE(settings.HighscoreEntry);
    EXPECT_EQ(settings.SelectedMap, 3);
    EXPECT_EQ(settings.myPlayerNumber, 1);
    EXPECT_EQ(settings.Player1_AvatarPath, "own.bmp");
    // Type 1 is a person, 2 a computer and 0 an empty slot. A single space is not empty, so slot 3
    // counts as a person here.
    EXPECT_EQ((std::array{settings.Player1_PlayerType, settings.Player2_PlayerType,
                          settings.Player3_PlayerType, settings.Player4_PlayerType}),
              (std::array{1, 2, 1, 0}));
    EXPECT_EQ(settings.Player3_Name, " ");
    EXPECT_FALSE(settings.Player2_AvatarPath.empty());
    EXPECT_EQ(GameState().currentPlayer, 1);
    EXPECT_EQ(GameState().currentTurn, 1);
    for (uint8_t player = 1; player <= 4; ++player) {
        // The win part starts from option 7, which is "2" in this lobby.
        EXPECT_EQ(GameState().GetWinPart(player), 2);
        EXPECT_EQ(GameState().GetKredit(player), 0);
        EXPECT_EQ(ShareHistory(player, 0), 6000);
    }
    for (int company = 1; company <= 3; ++company)
        EXPECT_EQ(CompanyPriceHistory(company, 0), 6000);
    EXPECT_EQ(SharesHeld(2, 3), 0);
    EXPECT_EQ(settings.GetGeld(), 9000);
}

TEST_F(Launch, AClientKeepsItsOwnSlotAndCountsFromZero) {
    GameSettings().myPlayerNumber = 3;
    GameSettings().Last_Used_Avatar = "mine.bmp";
    ApplyLobbyOptions(lobbyOf({"Ann", "", "Cleo", "", "120", Language().L_MPLAYER_YES,
                               Language().L_MPLAYER_NORMAL, "0", "Tropical Island"}),
                      false);
    // The host's launch sets the number to 1; a client keeps the one it was given, and its own
    // avatar goes to that slot.
    EXPECT_EQ(GameSettings().myPlayerNumber, 3);
    EXPECT_EQ(GameSettings().Player3_PlayerType, 1);
    EXPECT_EQ(GameSettings().Player3_AvatarPath, "mine.bmp");
    EXPECT_EQ(GameSettings().Player2_PlayerType, 0);
    EXPECT_NE(GameSettings().Player1_AvatarPath, "");
    // A client starts at turn 0, where the host starts at 1.
    EXPECT_EQ(GameState().currentTurn, 0);
    EXPECT_EQ(GameSettings().TurnTimeLimit, 120);
    EXPECT_TRUE(GameSettings().HighscoreEntry);
}

TEST_F(Launch, TheHostsLaunchHidesTheSetupAndStartsTheViewLast) {
    forms::Instance<frmMDImain>();
    host();
    click(host().TextBtn(frmMenuMultiplayerHost::LaunchButton));
    // The setup is hidden and not unloaded, because its listener goes on answering probes during
    // the game.
    EXPECT_TRUE(forms::IsLoaded<frmMenuMultiplayerHost>());
    EXPECT_FALSE(host().isVisible());
    EXPECT_EQ(forms::Instance<Musik>().InMenu, 2);
    EXPECT_EQ(view.calls, std::vector<std::string>{"StartEngine"});
    EXPECT_EQ(links.calls.back(), "ShowHostGame");
    // Searched for instead of compared by position, since other calls may lie between this one and
    // the last.
    EXPECT_NE(std::find(links.calls.begin(), links.calls.end(), "MarkServerStarted"),
              links.calls.end());
    EXPECT_TRUE(forms::Instance<frmMDImain>().SaveGame->isEnabled());
    EXPECT_TRUE(forms::Instance<frmMDImain>().LoadGame->isEnabled());
    EXPECT_FALSE(host().IPScanner->Enabled());
    // The probe answerer stays in service during the game.
    EXPECT_TRUE(host().Listener->Listening());
}

TEST_F(Launch, AClientStartsOnceWithSaveAndLoadOff) {
    // Switched on first, so that the checks below prove the client's start turns them off.
    forms::Instance<frmMDImain>().SaveGame->setEnabled(true);
    forms::Instance<frmMDImain>().LoadGame->setEnabled(true);
    GameSettings().myPlayerNumber = 2;
    LobbyServices* lobby = GetLobbyServices();
    lobby->SetClientTextOpt(0, "Ann");
    lobby->SetClientOwnSlot(2);
    lobby->StartGame();
    // The link now reports a started game, so the second StartGame must do nothing; a repeat would
    // leave two StartEngine entries.
    links.clientStarted = true;
    lobby->StartGame();
    EXPECT_EQ(view.calls, std::vector<std::string>{"StartEngine"});
    EXPECT_EQ(links.calls.back(), "ShowClientGame 2");
    EXPECT_EQ(GameState().currentTurn, 0);
    EXPECT_FALSE(forms::Instance<frmMDImain>().LoadGame->isEnabled());
    EXPECT_FALSE(forms::Instance<frmMDImain>().SaveGame->isEnabled());
    // The lobby is checked after pending events have run, not straight after StartGame.
    settle();
    EXPECT_FALSE(forms::IsLoaded<frmMenuMultiplayerClientLobby>());
}

TEST_F(Launch, TheEndOfTheViewClearsTheWayForAnotherGame) {
    host();
    click(host().TextBtn(frmMenuMultiplayerHost::LaunchButton));
    // Plays the part of the engine, which the recorder does not start: the view reports its start,
    // then its end.
    GetGameLifecycle()->ViewStarted();
    GetGameLifecycle()->ViewEnded();
    settle();
    EXPECT_FALSE(forms::IsLoaded<frmMenuMultiplayerHost>());
    EXPECT_TRUE(forms::IsLoaded<frmMainMenu>());
    EXPECT_NE(std::find(links.calls.begin(), links.calls.end(), "StopGame"), links.calls.end());
    // The links are unloaded last, after StopGame has been called on them.
    EXPECT_EQ(links.calls.back(), "UnloadGameLinks");
    // A fresh setup for the next game.
    EXPECT_EQ(host().Option(4), "120");
    EXPECT_EQ(links.calls.back(), "OpenServer");
}

} // namespace
} // namespace torvane::test

#include "GameWiring.h"
#include "frmMAIN.h"
#include "frmPlayer.h"
#include "frmPlayerWait.h"

namespace torvane::test {
namespace {

TEST_F(Launch, TheRealInGameWindowsOpenAndGoWithTheGame) {
    // Has to come before the launch, which opens the in-game windows through whatever links are
    // set. The view stays the recorder, so StartEngine still shows up in its calls.
    WireGame(); // the turns' windows instead of the fake
    host();
    click(host().TextBtn(frmMenuMultiplayerHost::LaunchButton));
    EXPECT_TRUE(forms::IsLoaded<frmMAIN>());
    EXPECT_TRUE(forms::Instance<frmPlayer1>().isVisible());
    EXPECT_FALSE(forms::Instance<frmPlayerWait>().isVisible());
    EXPECT_EQ(view.calls, std::vector<std::string>{"StartEngine"});
    // Ending the view without a reported start must still close the in-game windows and return to
    // the menu.
    GetGameLifecycle()->ViewEnded();
    settle();
    EXPECT_FALSE(forms::IsLoaded<frmMAIN>());
    EXPECT_FALSE(forms::IsLoaded<frmPlayer1>());
    EXPECT_TRUE(forms::IsLoaded<frmMainMenu>());
}

} // namespace
} // namespace torvane::test
