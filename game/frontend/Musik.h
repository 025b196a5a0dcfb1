#pragma once

// The hidden music window: the music mode, type and volume that start-up, the
// main window and the main menu use. It is never on screen.

#include "Form.h"

#include <cstdint>

namespace torvane {

class Musik : public forms::Form {
    Q_OBJECT
public:
    Musik();

    uint8_t InMenu = 0;      // 1 menu music, 2 game tracks, 0 nothing new starts
    uint8_t MusicVolume = 0; // per cent
    uint8_t MusicType = 0;   // 0 own tracks, 1 an outside player's title, 2 no title

    // Stores the volume in per cent, rounded.
    void SetVolume(float Wert);
    // Stops every track.
    void StopLied();
};

} // namespace torvane
