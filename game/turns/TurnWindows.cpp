#include "TurnWindows.h"

namespace torvane {

namespace {

class Silent : public TurnWindows {
    void ShowWaitingPanel(int) override {}
    void SetWaitingPlayer(int) override {}
    void HideWaitingPanel() override {}
    void BeginneZug(int) override {}
    void SetMainConnected(int, bool) override {}
};

TurnWindows* registered = nullptr;

} // namespace

TurnWindows* SetTurnWindows(TurnWindows* windows) {
    TurnWindows* previous = registered;
    registered = windows;
    return previous;
}

TurnWindows& GetTurnWindows() {
    static Silent silent;
    return registered ? *registered : silent;
}

} // namespace torvane
