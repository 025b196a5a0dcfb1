// The game link as the turn panels and the waiting panel use it (TurnLink).

#include "ComputerPlayer.h"
#include "LinkSteps.h"
#include "TurnLink.h"
#include "frmConClient.h"
#include "frmConHost.h"
#include "frmPlayerWait.h"

#include <QPointer>

namespace torvane {

namespace {

// Passes the calls of the turn and waiting panels on to the host's slots, the clients and the
// computer players, choosing the route by slot or hotseat value. InstallGameLink puts it in place.
class GameLink : public TurnLink {
public:
    void GameWon() override { HostGameWon(); }
    void SendToSlot(int slot, const std::string& message) override {
        if (forms::IsLoaded<frmConHost>())
            forms::Instance<frmConHost>().wsCommunicator(slot).Send(message);
    }
    void SendTurnReport(int player, int16_t hotseat, const std::string& report,
                        int nextPlayer) override {
        // -1 goes through the player's own hotseat client, 0 through this machine's client form;
        // for other values nothing is sent.
        if (hotseat == -1)
            HotseatClient(player).SendReport(report, nextPlayer);
        else if (hotseat == 0)
            forms::Instance<frmConClient>().SendReport(report, nextPlayer);
    }
    void ConnectSameScreenPlayer(int player) override { ConnectHotseatLink(player); }
    void ConnectComputerPlayer(frmPlayerWait& instance) override {
        const int slot = instance.EigeneNummer;
        instance.concompl = false;
        ComputerPlayer& computer = AIPlayer(slot);
        // Set before InitForAI, so the join cannot be missed. The QPointer turns null if the panel
        // is destroyed first.
        computer.OnJoined = [window = QPointer<frmPlayerWait>(&instance)] {
            if (window)
                window->concompl = true;
        };
        InitForAI(slot);
    }
    void StopTimers() override { StopGameLinks(); }
};

} // namespace

void InstallGameLink() {
    static GameLink link;
    if (!GetTurnLink())
        SetTurnLink(&link);
}

} // namespace torvane
