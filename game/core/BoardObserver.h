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
};

// Registers the observer (nullptr: none); returns the one registered before.
BoardObserver* SetBoardObserver(BoardObserver* observer);
BoardObserver* GetBoardObserver();

} // namespace torvane
