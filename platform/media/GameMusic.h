#pragma once

// How the game layers below the front end reach the music window: the in-game
// window's load switches to the game tracks and hands over its two music
// labels, the end of the 3D view switches back to the menu. The music window
// registers what these do when it loads; without it they do nothing.

#include <functional>

class QLabel;

namespace torvane::media {

struct GameMusicHandlers {
    std::function<void(QLabel* title, QLabel* type)> enterGame;
    std::function<void()> leaveGame;
};
void SetGameMusicHandlers(GameMusicHandlers handlers);

// Random game tracks from now on; their titles go to these labels.
void EnterGameMusic(QLabel* title, QLabel* type);
// The game track stops, the menu track follows and the main menu comes back.
void LeaveGameMusic();

} // namespace torvane::media
