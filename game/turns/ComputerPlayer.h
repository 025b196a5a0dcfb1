#pragma once

// A computer player's link on the host (the AIPlayers role of the waiting panel's
// design): it joins the host's own game server over the loopback address, watches
// the state broadcasts and plays its whole turn when one names it.

#include "AITurn.h"
#include "LinkChannel.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

namespace torvane {

class ComputerPlayer : public QObject {
    Q_OBJECT
public:
    explicit ComputerPlayer(QObject* parent = nullptr);
    ~ComputerPlayer() override;

    bool concompl = false;      // joined: the join message has been sent
    uint8_t EigeneNummer = 0;   // own player number 2..4
    uint8_t LetzterSpieler = 0; // the player to move in the last broadcast taken; 5 after a turn
    uint8_t PLAYERNUM = 0;      // the hidden panel's player label

    LinkChannel wsCommunicator;
    ComputerLists lists;
    // Runs once the join has been sent (the waiting panel's instance learns it).
    std::function<void()> OnJoined;

    // Becomes the computer of slot plNum and connects to the server on this
    // machine's loopback address and the server's port.
    void InitForAI(int plNum, int port);
    void CheckTurnMessage(const std::string& payload);
    void Close();

private:
    void onConnected();
};

} // namespace torvane
