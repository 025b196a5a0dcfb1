/*
 * Turns the nine lobby captions into a running game. The host copies them from its setup window, a
 * client gets them handed in, and both pass them to ApplyLobbyOptions, which resets the last game
 * before it fills settings and state. After that the lobby window goes, the in-game windows open
 * and the 3D view starts last. Steps wrapped in skipOnFailure log a std::exception and let the
 * next step run. Captions are recognised by comparing them with the current language's texts, so
 * they must be in that language.
 */
#include "LobbyLaunch.h"

#include "AvatarCard.h"
#include "BoardStateText.h"
#include "GameLinks.h"
#include "Musik.h"
#include "NewGame.h"
#include "Shared.h"
#include "Shares.h"
#include "SkipOnFailure.h"
#include "ViewServices.h"
#include "frmMDImain.h"
#include "frmMenuMultiplayerClientLobby.h"
#include "frmMenuMultiplayerHost.h"

#include <QCoreApplication>

namespace torvane {

namespace {

// Returns 0 when the caption is none of the three resource words; the caller then writes no start
// value at all.
int startShareValue(const std::string& resources) {
    const clsLanguage& text = Language();
    if (resources == text.L_MPLAYER_LESS)
        return 4000;
    if (resources == text.L_MPLAYER_NORMAL)
        return 5000;
    if (resources == text.L_MPLAYER_MANY)
        return 6000;
    return 0;
}

// Slots 1 to 4 come from TextOpt[0] to TextOpt[3]. The type written is 0 for an empty slot, 1 for
// a person and 2 for a computer player. Slot 1 is a person whatever its caption says.
void copyPlayers(const LobbyCaptions& lobby, bool onHost) {
    clsGameSettings& settings = GameSettings();
    settings.Player1_Name = lobby.TextOpt[0];
    settings.Player1_PlayerType = 1;
    if (onHost)
        settings.Player1_AvatarPath = settings.Last_Used_Avatar;
    else
        skipOnFailure("launch:", "card of player 1", [&] { GenerateAvatar(1, lobby.TextOpt[0]); });
    for (int player = 2; player <= 4; ++player) {
        const std::string& caption = lobby.TextOpt[static_cast<size_t>(player - 1)];
        settings.PlayerName(player) = caption;
        // Tested before the caption is looked at, so a client's own slot is a person with the
        // local avatar even if its caption is empty. On a client myPlayerNumber must be right
        // before this runs, because only the host's is set here in ApplyLobbyOptions.
        if (!onHost && player == settings.myPlayerNumber) {
            settings.PlayerType(player) = 1;
            settings.PlayerAvatarPath(player) = settings.Last_Used_Avatar;
        } else if (caption.rfind("(CPU)", 0) == 0) {
            // rfind with position 0 looks at the start only: "(CPU) 2" is a computer player, "2
            // (CPU)" is a person.
            settings.PlayerType(player) = 2;
            skipOnFailure("launch:", "computer card",
                          [&] { GenerateAvatar(static_cast<uint8_t>(player), "#CPU#"); });
        } else if (caption.empty()) {
            settings.PlayerType(player) = 0;
        } else {
            settings.PlayerType(player) = 1;
            skipOnFailure("launch:", "player card",
                          [&] { GenerateAvatar(static_cast<uint8_t>(player), caption); });
        }
    }
}

void startView() {
    if (ViewServices* view = GetViewServices())
        view->StartEngine();
}

} // namespace

void ApplyLobbyOptions(const LobbyCaptions& lobby, bool onHost) {
    ResetForNewGame();
    clsGameSettings& settings = GameSettings();
    clsGameState& state = GameState();
    const clsLanguage& text = Language();
    const std::string& turnTime = lobby.TextOpt[4];
    // Only the text before the first blank is read, so "90 s" hands over "90"; without a blank,
    // substr keeps the whole caption. A number outside 1 to 255 would not fit the uint8_t and
    // leaves the earlier limit in place.
    if (const int seconds = SmallNumber(turnTime.substr(0, turnTime.find(' ')));
        seconds > 0 && seconds <= 255)
        settings.TurnTimeLimit = static_cast<uint8_t>(seconds);
    // A caption that is neither word leaves the flag as it was.
    if (lobby.TextOpt[5] == text.L_MPLAYER_YES)
        settings.HighscoreEntry = true;
    else if (lobby.TextOpt[5] == text.L_MPLAYER_NO)
        settings.HighscoreEntry = false;
    settings.SelectedMap = lobby.SelectedMapNum;
    if (onHost)
        settings.myPlayerNumber = 1;
    copyPlayers(lobby, onHost);
    state.currentPlayer = 1;
    state.currentTurn = onHost ? 1 : 0;
    const int winPart = SmallNumber(lobby.TextOpt[7]);
    for (uint8_t player = 1; player <= 4; ++player) {
        // All four players get the same value; anything outside 0 to 3 becomes 0.
        state.SetWinPart(player, static_cast<uint8_t>(winPart >= 0 && winPart <= 3 ? winPart : 0));
        state.SetKredit(player, 0);
    }
    // For the normal caption, 5000 goes to index 0 of the four share histories and the three
    // company price histories.
    if (const int start = startShareValue(lobby.TextOpt[6])) {
        for (int player = 1; player <= 4; ++player)
            ShareHistory(player, 0) = start;
        for (int company = 1; company <= 3; ++company)
            CompanyPriceHistory(company, 0) = start;
    }
    settings.SetRessourcen(lobby.TextOpt[6]);
}

void LaunchHostGame(frmMenuMultiplayerHost& setup) {
    // The server first frees the slots of links that never said their name.
    skipOnFailure("launch:", "game server", [] { Links().MarkServerStarted(); });
    LobbyCaptions lobby;
    for (size_t i = 0; i < lobby.TextOpt.size(); ++i)
        lobby.TextOpt[i] = setup.Option(static_cast<int>(i));
    lobby.SelectedMapNum = setup.SelectedMapNum;
    skipOnFailure("launch:", "options", [&] { ApplyLobbyOptions(lobby, true); });
    // Events still waiting are handled here, after the options were applied and before the window
    // hides, so their handlers already meet the new settings.
    QCoreApplication::processEvents();
    setup.Hide();
    skipOnFailure("launch:", "music", [] {
        Musik& musik = forms::Instance<Musik>();
        // The mode changes before the tracks stop. With own tracks, the next tick then finds the
        // last track stopped and draws a random game track instead of starting the menu theme
        // again.
        musik.InMenu = Musik::Mode_Game;
        musik.StopLied();
    });
    skipOnFailure("launch:", "in-game windows", [] { Links().ShowHostGame(); });
    EnableSaveAndLoad(true);
    skipOnFailure("launch:", "3D view", startView);
}

void StartClientGame(const LobbyCaptions& lobby) {
    static bool starting = false;
    // The flag turns away a call that arrives while an earlier one is still inside this function.
    // It is cleared at the end, so from then on ClientGameStarted() alone decides.
    if (starting || Links().ClientGameStarted())
        return;
    starting = true;
    skipOnFailure("launch:", "options", [&] { ApplyLobbyOptions(lobby, false); });
    forms::Unload<frmMenuMultiplayerClientLobby>();
    EnableSaveAndLoad(false);
    skipOnFailure("launch:", "in-game windows",
                  [] { Links().ShowClientGame(GameSettings().myPlayerNumber); });
    skipOnFailure("launch:", "3D view", startView);
    starting = false;
}

void EnableSaveAndLoad(bool enabled) {
    // Without a loaded main window there are no entries to switch, and a launch simply goes on.
    if (!forms::IsLoaded<frmMDImain>())
        return;
    frmMDImain& main = forms::Instance<frmMDImain>();
    main.SaveGame->setEnabled(enabled);
    main.LoadGame->setEnabled(enabled);
}

} // namespace torvane
