/*
 * Runs the link steps other windows ask for, on the host window, the client window and two
 * process-wide tables with one entry for each slot 2 to 4. HotseatClient and AIPlayer fill an
 * entry when it is needed; the steps that release, mute or close read the tables directly, so they
 * never create a link just to end it. The host and client windows are fetched only after IsLoaded,
 * so a step meant for an absent window does nothing.
 */
#include "LinkSteps.h"

#include "ComputerPlayer.h"
#include "Shared.h"
#include "frmConClient.h"
#include "frmConHost.h"

#include <QCoreApplication>
#include <QPointer>
#include <array>

namespace torvane {

namespace {

// Windows: they may be unloaded with every other window, so they are watched.
std::array<QPointer<frmConClient>, 3>& hotseatClients() {
    static std::array<QPointer<frmConClient>, 3> clients;
    return clients;
}

// Owned by the application, so they go before it does.
std::array<QPointer<ComputerPlayer>, 3>& aiPlayers() {
    static std::array<QPointer<ComputerPlayer>, 3> players;
    return players;
}

// Slot 2 gives index 0 and slot 4 gives 2; any other slot throws before a table is indexed.
size_t slotIndex(int slot) {
    if (slot < 2 || slot > 4)
        throw std::out_of_range("local link slot not 2-4");
    return static_cast<size_t>(slot - 2);
}

} // namespace

int HostPort() {
    // A local port of 0 counts as not listening, and the fixed GamePort is used instead.
    return forms::IsLoaded<frmConHost>() && forms::Instance<frmConHost>().LocalPort() != 0
               ? forms::Instance<frmConHost>().LocalPort()
               : GamePort;
}

frmConClient& HotseatClient(int slot) {
    auto& client = hotseatClients()[slotIndex(slot)];
    // An unloaded window may still exist as an object, so a pointer that is not null is not enough
    // to reuse it.
    if (!client || client->IsUnloaded())
        client = new frmConClient();
    return *client;
}

ComputerPlayer& AIPlayer(int slot) {
    auto& player = aiPlayers()[slotIndex(slot)];
    if (!player)
        player = new ComputerPlayer(QCoreApplication::instance());
    return *player;
}

void InitForAI(int slot) {
    AIPlayer(slot).InitForAI(slot, HostPort());
}

void ConnectHotseatLink(int slot) {
    const std::string name = GameSettings().PlayerName(slot);
    GameSettings().Last_Used_Playername = name;
    HotseatClient(slot).JoinAsHotseat(slot, name, HostPort());
}

void StartStateBroadcast() {
    // Before the game has started this does nothing, so the caller must set GameStarted first.
    if (forms::IsLoaded<frmConHost>() && forms::Instance<frmConHost>().GameStarted)
        forms::Instance<frmConHost>().Timer2.SetEnabled(true);
}

void ReleaseLocalLink(int slot) {
    const size_t index = slotIndex(slot);
    if (aiPlayers()[index])
        aiPlayers()[index]->Close();
    if (hotseatClients()[index])
        hotseatClients()[index]->Unload();
}

void HostGameWon() {
    if (forms::IsLoaded<frmConHost>())
        forms::Instance<frmConHost>().GameWon();
}

void LocalLinksAfterLoad(int loaded) {
    for (auto& client : hotseatClients())
        if (client)
            client->GameLoaded(loaded);
    // A computer would play a stale turn on the loaded tables.
    for (auto& player : aiPlayers())
        if (player)
            player->wsCommunicator.DropWaitingGameStates();
}

void StopGameLinks() {
    if (forms::IsLoaded<frmConHost>())
        forms::Instance<frmConHost>().StopGame();
    if (forms::IsLoaded<frmConClient>())
        forms::Instance<frmConClient>().StopGame();
    for (auto& client : hotseatClients())
        if (client)
            client->StopGame();
    for (auto& player : aiPlayers())
        if (player)
            player->wsCommunicator.SetMuted(true);
}

void CloseLocalLinks() {
    for (auto& client : hotseatClients())
        if (client)
            client->Unload();
    // Deleting null does nothing, and the QPointer turns null by itself, so the next AIPlayer call
    // makes a new player.
    for (auto& player : aiPlayers())
        delete player.data();
}

} // namespace torvane
