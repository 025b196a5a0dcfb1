/*
 * Gives the game link one way to the turn windows: GetTurnWindows hands out the registered object,
 * or the real windows when there is none. Each real step looks its window up at the moment of the
 * call, so windows may come and go between calls.
 */
#include "TurnWindows.h"

#include "frmMAIN.h"
#include "frmPlayer.h"
#include "frmPlayerWait.h"

namespace torvane {

namespace {

// The real turn windows, touched only while loaded.
class LoadedWindows : public TurnWindows {
    void ShowWaitingPanel(int player) override {
        if (forms::IsLoaded<frmPlayerWait>())
            forms::Instance<frmPlayerWait>().ShowFor(player);
    }
    void SetWaitingPlayer(int player) override {
        if (forms::IsLoaded<frmPlayerWait>())
            forms::Instance<frmPlayerWait>().PLAYERNUM->SetCaption(std::to_string(player));
    }
    void HideWaitingPanel() override {
        if (forms::IsLoaded<frmPlayerWait>())
            forms::Instance<frmPlayerWait>().Hide();
    }
    void BeginneZug(int player) override {
        if (frmPlayer* panel = LoadedTurnPanel(player))
            panel->BeginneZug();
    }
    bool TurnRunning(int player) override {
        const frmPlayer* panel = LoadedTurnPanel(player);
        // isHidden is the panel's own flag: a panel inside a window that is not on screen can
        // still count as shown.
        return panel && !panel->isHidden() && panel->TurnTimer->Enabled();
    }
    void WithdrawTurn(int player) override {
        if (frmPlayer* panel = LoadedTurnPanel(player)) {
            // Hiding alone would leave the turn timer enabled.
            panel->TurnTimer->SetEnabled(false);
            panel->Hide();
        }
    }
    void SetMainConnected(int slot, bool joined) override {
        // The slot is checked before it is used as an index, and a slot without a mark is passed
        // over.
        if (forms::IsLoaded<frmMAIN>() && slot >= 2 && slot <= 4)
            if (forms::Shape* mark =
                    forms::Instance<frmMAIN>().Connected[static_cast<size_t>(slot)])
                mark->SetFillColor(joined ? QColor(0, 255, 0) : QColor(255, 0, 0));
    }
};

// Not owned: whoever registers an object must take it out again before destroying it.
TurnWindows* registered = nullptr;

} // namespace

TurnWindows* SetTurnWindows(TurnWindows* windows) {
    TurnWindows* previous = registered;
    registered = windows;
    return previous;
}

TurnWindows& GetTurnWindows() {
    static LoadedWindows loaded;
    return registered ? *registered : loaded;
}

} // namespace torvane
