#pragma once

// The game link's steps that other windows take: the host setup adding local
// players, the turn panels' end of turn, player 1's win and the view's end.

namespace torvane {

class ComputerPlayer;
class frmConClient;

// The game server's port on this machine (its actual port once it listens).
int HostPort();

// HotseatClients and AIPlayers: the same-screen players' links and the computer
// players of slots 2..4, made on first use and kept until closed.
frmConClient& HotseatClient(int slot);
ComputerPlayer& AIPlayer(int slot);

// The computer of slot 2..4 joins the server; its concompl follows.
void InitForAI(int slot);
// InitForPlayer(-1)'s link: the same-screen player of slot 2..4 joins the server
// under his name (also made the last used name); its concmpl follows.
void ConnectHotseatLink(int slot);

// The host's view has started: the board goes out every two seconds.
void StartStateBroadcast();
// Player 1 has won on the host (frmConHost.GameWon).
void HostGameWon();
// The same-screen or computer link of slot 2..4 closes (its add was undone).
void ReleaseLocalLink(int slot);

// Registers the link as the turns' TurnLink, unless another one is registered
// (tests); the game server and the client link do it when they load.
void InstallGameLink();

// The view has ended: broadcasts stop and no game message is handled any more.
void StopGameLinks();
// The host loaded a game naming `loaded` to move: the local links drop the
// broadcasts sent before it, and a same-screen link whose turn was called back
// waits for the broadcast that names its player again.
void LocalLinksAfterLoad(int loaded);
// Every local link closed and forgotten, for a second game in the same run.
void CloseLocalLinks();

} // namespace torvane
