/*
 * Holds one process-wide pair of handlers and passes the enter and leave calls to them;
 * registering again replaces both, and an empty one is skipped.
 */
#include "GameMusic.h"

namespace torvane::media {

namespace {
GameMusicHandlers& handlers() {
    static GameMusicHandlers registered;
    return registered;
}
} // namespace

void SetGameMusicHandlers(GameMusicHandlers chosen) {
    handlers() = std::move(chosen);
}

void EnterGameMusic(QLabel* title, QLabel* type) {
    if (handlers().enterGame)
        handlers().enterGame(title, type);
}

void LeaveGameMusic() {
    if (handlers().leaveGame)
        handlers().leaveGame();
}

} // namespace torvane::media
