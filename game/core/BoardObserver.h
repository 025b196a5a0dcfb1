#pragma once

// What the rules tell the in-game window. The window implements it and registers
// itself; without one the rules run silently (tests register a recorder).

#include <cstdint>

namespace torvane {

class BoardObserver {
public:
    virtual ~BoardObserver() = default;
    // A lot's owner was set (also to the same owner): recolour its minimap marker.
    virtual void SetGebaeudeFarbe(uint8_t Gebaeude, uint8_t Spielernummer) = 0;
    // The player's import-firm lot for the shortcut; 0 none.
    virtual void SetImportfirm(uint8_t Spielernummer, uint8_t Gebaeude) = 0;
    // The import-firm shortcut picture.
    virtual void SetImportfirmaVisible(bool visible) = 0;

    // The 3D view's writes to the in-game window; no-ops unless a window cares.
    // The camera marker Marker1, at the in-game window's pixels.
    virtual void SetCameraMarker(double left, double top) { (void)left, (void)top; }
    // Headquarters stage bar Winpart1(player), stage 0..4.
    virtual void SetStageBar(int player, int stage) { (void)player, (void)stage; }
    // Unit counter UnitsOnField1(player).
    virtual void SetUnitsOnField(int player, int units) { (void)player, (void)units; }
    // Turn label lblTurns1.
    virtual void SetTurnLabel(int turn) { (void)turn; }
    // Mode pictures: crossroads mode (pctEinheiten) or buildings mode (pctGebaeude).
    virtual void SetSelectionMode(bool buildings) { (void)buildings; }
};

// Registers the observer (nullptr: none); returns the one registered before.
BoardObserver* SetBoardObserver(BoardObserver* observer);
BoardObserver* GetBoardObserver();

} // namespace torvane
