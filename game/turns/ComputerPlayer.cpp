/*
 * Runs one computer player as a client of the game server on the same machine. InitForAI connects,
 * onConnected joins under a CPU name, and from then on each game state frame goes to
 * CheckTurnMessage, which plays the turn and sends the report when the state names this player.
 */
#include "ComputerPlayer.h"

#include "GameMessages.h"
#include "LobbyServices.h"
#include "LocalLinks.h"
#include "Shared.h"

namespace torvane {

ComputerPlayer::ComputerPlayer(QObject* parent)
    : QObject(parent), wsCommunicator(LinkSide::Player, "computer", this) {
    wsCommunicator.OnMessage = [this](const Frame& frame) {
        // Cuts off the three-letter prefix, which CheckTurnMessage puts back before reading.
        if (frame.Kind == MessageKind::GameState)
            CheckTurnMessage(frame.Bytes.substr(3));
        else if (frame.Kind == MessageKind::Full && GetLobbyServices())
            GetLobbyServices()->LocalLinkRefused(EigeneNummer);
    };
    connect(&wsCommunicator.Socket(), &net::TcpSocket::Connected, this, [this] { onConnected(); });
}

ComputerPlayer::~ComputerPlayer() {
    Close();
}

void ComputerPlayer::InitForAI(int plNum, int port) {
    EigeneNummer = static_cast<uint8_t>(plNum);
    concompl = false;
    // Drops an earlier connection and its registered port first, so the object can be used again
    // for another slot.
    Close();
    wsCommunicator.Socket().Connect("127.0.0.1", port);
}

void ComputerPlayer::onConnected() {
    // Known to the server as one of ours before it sees the name.
    RegisterOwnLink(wsCommunicator.Socket().LocalPort(), true);
    wsCommunicator.Send(WriteJoinMessage("(CPU) " + SlotColourName(EigeneNummer)));
    concompl = true;
    if (OnJoined)
        OnJoined();
}

void ComputerPlayer::CheckTurnMessage(const std::string& payload) {
    // LetzterSpieler holds the own number while a turn is being played, so a state handled in the
    // meantime cannot start a second one. The 5 set at the end opens the way for the next turn.
    if (LetzterSpieler == EigeneNummer)
        return;
    auto read = ReadGameStateMessage("gam" + payload);
    if (!read) {
        LinkLog(wsCommunicator.Name(), "dropped a game state: " + read.error());
        return;
    }
    LetzterSpieler = read->CurrentPlayer;
    if (LetzterSpieler != EigeneNummer)
        return;
    PLAYERNUM = EigeneNummer;
    const std::string report = AITURN(EigeneNummer, lists);
    if (!wsCommunicator.Send(report))
        LinkLog(wsCommunicator.Name(), "the computer's turn report could not be sent");
    // Broadcasts sent before the report reached the host still name this player.
    wsCommunicator.DropWaitingGameStates();
    LetzterSpieler = 5;
}

void ComputerPlayer::Close() {
    ForgetOwnLink(wsCommunicator.Socket().LocalPort());
    wsCommunicator.Close();
}

} // namespace torvane
