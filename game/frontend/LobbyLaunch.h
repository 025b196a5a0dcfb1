#pragma once

// The launch of a game on every machine: the lobby's captions become the game's
// settings and state, the in-game windows open and the 3D view takes over.

#include <array>
#include <string>

namespace torvane {

class frmMenuMultiplayerHost;

struct LobbyCaptions {
    std::array<std::string, 9> TextOpt; // as the host setup or the client lobby shows them
    int SelectedMapNum = 1;
};

// Clears the last game's traces, then copies the options into clsGameSettings and
// clsGameState: turn time, highscore flag, map, the players with their cards, player
// 1 to move in turn 1 (host) or 0 (client), stages, no credit, the histories' start
// values and the start resources.
void ApplyLobbyOptions(const LobbyCaptions& lobby, bool onHost);

// The host's launch from its setup window.
void LaunchHostGame(frmMenuMultiplayerHost& setup);
// A client's start when the host's lobby message says the game started. Runs once.
void StartClientGame(const LobbyCaptions& lobby);

// Save and Load in the main window: enabled on the host's launch, off on a client.
void EnableSaveAndLoad(bool enabled);

} // namespace torvane
