/*
 * Writes one line of text per call into a single list, so a test can check the order and the
 * arguments together. The long report texts go into a list of their own, and two switches make
 * sends fail on demand.
 */
#pragma once

// Stands in for the game link: records every call as text and registers itself
// for its lifetime.

#include "TurnLink.h"
#include "frmPlayerWait.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace torvane::test {

class TurnLinkRecorder : public TurnLink {
public:
    // The link registered before is kept and put back by the destructor, so nested recorders must
    // end in reverse order.
    TurnLinkRecorder() : previous_(SetTurnLink(this)) {}
    ~TurnLinkRecorder() override { SetTurnLink(previous_); }

    void GameWon() override { calls.push_back("GameWon"); }
    void SendToSlot(int slot, const std::string& message) override {
        calls.push_back("SendToSlot " + std::to_string(slot) + " " + message);
        // Thrown after the call is noted, so a failed send still shows in calls.
        if (slot == unconnectedSlot)
            throw std::runtime_error("link not connected");
    }
    void SendTurnReport(int player, int16_t hotseat, const std::string& report,
                        int nextPlayer) override {
        calls.push_back("SendTurnReport " + std::to_string(player) + " " + std::to_string(hotseat) +
                        " next " + std::to_string(nextPlayer));
        // Leaves before the report is stored: a failed report adds to calls but not to reports.
        if (reportsFail)
            throw std::runtime_error("link to the host lost");
        reports.push_back(report);
    }
    void ConnectSameScreenPlayer(int player) override {
        calls.push_back("ConnectSameScreenPlayer " + std::to_string(player));
    }
    void ConnectComputerPlayer(frmPlayerWait& instance) override {
        calls.push_back("ConnectComputerPlayer " + std::to_string(instance.EigeneNummer));
    }
    void StopTimers() override { calls.push_back("StopTimers"); }

    std::vector<std::string> calls;
    std::vector<std::string> reports;
    // The default 0 fails nothing as long as slots are numbered from 1 up.
    int unconnectedSlot = 0; // a send on this slot fails
    bool reportsFail = false;

private:
    TurnLink* previous_;
};

} // namespace torvane::test
