#pragma once

// The program's start-up, up to the main menu.

namespace torvane {

// Reads the settings, asks for the language unless this run is a restart, loads
// the language, rewrites the settings and shows the main window, the main menu
// and the music window. Returns false when the user closed the language picker:
// the program then ends without opening anything.
bool Main();

} // namespace torvane
