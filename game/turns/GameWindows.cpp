/*
 * Stops the timers of a game and unloads its windows, passing over panels that are not loaded.
 */
#include "GameWindows.h"

#include "Form.h"
#include "TurnLink.h"
#include "frmMAIN.h"
#include "frmPlayer.h"
#include "frmPlayerWait.h"

namespace torvane {

void StopTurnTimers() {
    for (int player = 1; player <= 4; ++player)
        if (frmPlayer* panel = LoadedTurnPanel(player))
            panel->TurnTimer->SetEnabled(false);
    if (forms::IsLoaded<frmPlayerWait>())
        forms::Instance<frmPlayerWait>().Timer1->SetEnabled(false);
    if (TurnLink* link = GetTurnLink())
        link->StopTimers();
}

void UnloadGameWindows() {
    // Has to come first: the panels' timers are reached through the loaded windows, and the link's
    // timers do not belong to any window unloaded here.
    StopTurnTimers();
    forms::Unload<frmPlayer1>();
    forms::Unload<frmPlayer2>();
    forms::Unload<frmPlayer3>();
    forms::Unload<frmPlayer4>();
    forms::Unload<frmPlayerWait>();
    forms::Unload<frmMAIN>();
}

} // namespace torvane
