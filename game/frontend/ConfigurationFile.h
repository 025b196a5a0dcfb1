#pragma once

// configuration.ini in the program folder: the language, the music and the
// player's settings, nine records of a quoted key and a quoted value.

namespace torvane {

// Reads the file into clsLanguage, Musik and clsGameSettings. Records may stand in
// any order; unknown keys are ignored, keys are compared exactly, a later value
// wins. A number that is not 0-255 keeps the member as it is,
// and so does a pair whose key or value does not read. No file: nothing changes.
void ReadConfigurationFile();

// Rewrites the file whole with the nine records in their fixed order; false when
// it cannot be written (the old file then stays as it was).
bool WriteConfigurationFile();

// What the player's own changes call: writes the file, and tells the player
// when it could not, so he never believes unsaved settings were kept.
void SaveSettings();

} // namespace torvane
